/*
 * Draws test pictures in memory, encodes them as JPEG or HEIC, alters JPEG bytes to record an
 * orientation or a false size, and decodes and compares the results. The pieces chain: a QImage
 * goes through an encoder to a QByteArray, which can be altered and then written to disk for a
 * loader to read. The functions share no state. EncodeJpeg and the file helpers record trouble as
 * gtest failures, DecodeJpeg answers with a null image, and the HEIC writer throws.
 */
#include "PhotoFixtures.h"

#include <libheif/heif.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace PhotoFixtures {

QImage PhotoLike(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    // The noise depends on the seed alone, so the same arguments give the same picture again and a
    // test can rebuild it for comparison.
    QRandomGenerator noise(seed);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int n = static_cast<int>(noise.bounded(24));
            // One n from 0 to 23 goes into all three channels. Near the right edge the sum can
            // pass 255 and the mask wraps it: 255 + 23 = 278 becomes 22. The max keeps a picture
            // one pixel wide from dividing by zero.
            row[3 * x + 0] = static_cast<uchar>((x * 255 / std::max(1, width - 1) + n) & 0xFF);
            row[3 * x + 1] = static_cast<uchar>((y * 255 / std::max(1, height - 1) + n) & 0xFF);
            // Tiles 7 wide and 5 high alternate like a chessboard: at (7, 0) the xor is 1 and
            // gives 200, at (7, 5) it is 0 and gives 40. With noise the highest value is 223, so
            // this channel needs no mask.
            row[3 * x + 2] = static_cast<uchar>((((x / 7) ^ (y / 5)) & 1 ? 200 : 40) + n);
        }
    }
    return image;
}

QImage Quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With an odd size the middle column goes right and the middle row goes down: at width
            // 5, columns 0 and 1 are left and 2 to 4 are right.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            QRgb colour =
                bottom ? (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255)) : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0));
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

QByteArray EncodeJpeg(const QImage& image, int quality, int subsampling, int flags, int pixelFormat)
{
    QImage source;
    if (pixelFormat == TJPF_GRAY) {
        source = image.convertToFormat(QImage::Format_Grayscale8);
    } else if (pixelFormat == TJPF_CMYK) {
        source = image.convertToFormat(QImage::Format_RGBA8888); // 4 bytes a pixel, read below as C, M, Y, K
    } else {
        source = image.convertToFormat(QImage::Format_RGB888);
        // Any format other than gray and CMYK ends up here, and the value is overwritten so that
        // it describes the RGB888 buffer really passed on.
        pixelFormat = TJPF_RGB;
    }
    std::vector<uchar> cmyk;
    const uchar* pixels = source.constBits();
    // QImage pads its rows to a multiple of 4 bytes: 67 RGB pixels fill 201 bytes but the row
    // takes 204, so the encoder must be told the real pitch.
    int pitch = static_cast<int>(source.bytesPerLine());
    if (pixelFormat == TJPF_CMYK) {
        // Inverted CMYK with no black: C = R, M = G, Y = B (ink is 255 - value), K = 255 (no ink).
        cmyk.resize(static_cast<size_t>(image.width()) * image.height() * 4);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                uchar* p = &cmyk[(static_cast<size_t>(y) * image.width() + x) * 4];
                p[0] = static_cast<uchar>(qRed(c));
                p[1] = static_cast<uchar>(qGreen(c));
                p[2] = static_cast<uchar>(qBlue(c));
                p[3] = 255;
            }
        }
        pixels = cmyk.data();
        // The vector has no padding between rows, and TurboJPEG takes a pitch of 0 to mean width
        // times pixel size.
        pitch = 0;
    }
    tjhandle encoder = tjInitCompress();
    // Given a null pointer, TurboJPEG allocates the output itself. It must go back through tjFree,
    // and only after QByteArray has copied it.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(
        encoder, pixels, image.width(), pitch, image.height(), pixelFormat, &out, &size, subsampling, quality, flags);
    EXPECT_EQ(status, 0) << tjGetErrorStr2(encoder);
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    tjFree(out);
    tjDestroy(encoder);
    return bytes;
}

QByteArray EncodeJpegInScans(const QImage& image, int quality)
{
    const QImage source = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info = {};
    jpeg_error_mgr errors = {};
    // The error manager must be set before jpeg_create_compress, which may already report through
    // it. The standard one exits the process on a fatal error, so no status is checked below.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(source.width());
    info.image_height = static_cast<JDIMENSION>(source.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Derives the file's colour space and sampling from in_color_space, so that must be set
    // before. It also clears scan_info, so the scan list has to be set after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Every coefficient of a component in one scan: sequential, not progressive, yet several scans.
    jpeg_scan_info scans[3] = {};
    for (int c = 0; c < 3; ++c) {
        scans[c].comps_in_scan = 1;
        scans[c].component_index[0] = c;
        scans[c].Ss = 0;
        scans[c].Se = 63;
    }
    // The library keeps only this pointer, so the array must live until jpeg_finish_compress.
    info.scan_info = scans;
    info.num_scans = 3;
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < source.height(); ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(source.constScanLine(y));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest gets its buffer from malloc, so free is the match here, not tjFree. The
    // pointer and size are final only once jpeg_finish_compress has run.
    std::free(out);
    return bytes;
}

QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation)
{
    // APP1 "Exif\0\0", big-endian TIFF header, IFD0 with the one Orientation (0x0112) entry, SHORT.
    const char tiff[] = {'M',  'M',  0, 42, 0, 0, 0, 8,                                          // header, IFD at 8
                         0,    1,                                                                // one entry
                         0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<char>(orientation), 0, 0, // the entry
                         0,    0,    0, 0};                                                      // no next IFD
    // Both parts contain zero bytes, so their lengths are given explicitly; a plain C string would
    // stop at the first one.
    QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof tiff);
    // A JPEG segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload
    // give 34, stored as 00 22.
    const int length = static_cast<int>(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(static_cast<char>(length >> 8));
    segment.append(static_cast<char>(length & 0xFF));
    segment.append(payload);
    // The segment goes right after the two-byte start marker, ahead of every other segment.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray WithClaimedSize(const QByteArray& jpeg, int width, int height)
{
    QByteArray patched = jpeg;
    // Starts past the start marker and stops early enough that all the patched bytes exist. C0 is
    // a baseline frame header, C2 a progressive one; the first match is patched.
    for (qsizetype i = 2; i + 9 < patched.size(); ++i) {
        const auto marker = static_cast<uchar>(patched[i + 1]);
        if (static_cast<uchar>(patched[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            // FF C0, length (2), precision (1), height (2), width (2).
            patched[i + 5] = static_cast<char>(height >> 8);
            // The fields are 16 bits, high byte first: 60000 is EA60, stored as EA then 60. The
            // largest size that fits is 65535.
            patched[i + 6] = static_cast<char>(height & 0xFF);
            patched[i + 7] = static_cast<char>(width >> 8);
            patched[i + 8] = static_cast<char>(width & 0xFF);
            return patched;
        }
    }
    ADD_FAILURE() << "no frame header found";
    return patched;
}

QImage DecodeJpeg(const QByteArray& jpeg)
{
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const auto size = static_cast<unsigned long>(jpeg.size());
    QImage image;
    if (tjDecompressHeader3(decoder, data, size, &width, &height, &subsampling, &colorspace) == 0) {
        image = QImage(width, height, QImage::Format_RGB888);
        // TurboJPEG returns nonzero for warnings too, such as data that ends early, so a partly
        // decoded picture also becomes null. An Exif orientation is not applied.
        if (tjDecompress2(decoder,
                          data,
                          size,
                          image.bits(),
                          width,
                          static_cast<int>(image.bytesPerLine()),
                          height,
                          TJPF_RGB,
                          0) != 0) {
            image = QImage();
        }
    }
    tjDestroy(decoder);
    return image;
}

int MaxChannelDifference(const QImage& a, const QImage& b)
{
    // Real differences stop at 255, so 256 fails any tolerance a test may set. Two null images
    // have equal sizes and give 0.
    if (a.size() != b.size()) {
        return 256;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        // Compares only the pixel bytes, because the padding at the end of a row is not part of
        // the picture.
        for (int i = 0; i < 3 * x.width(); ++i) {
            worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
        }
    }
    return worst;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // ASSERT needs a function returning void, so this is EXPECT. After a failed open the result is
    // an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT leaves only this function; the calling test carries on. The parent folder must exist,
    // since opening a file does not create it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList FolderEntries(const QString& folder)
{
    // Hidden entries are listed so that a leftover dot file would show up in a comparison. A
    // folder that does not exist gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

namespace {

// Deleter for unique_ptr, so the context is freed even when Check throws halfway.
struct HeifContextFree
{
    void operator()(heif_context* context) const { heif_context_free(context); }
};

void Check(const heif_error& error)
{
    if (error.code != heif_error_Ok) {
        throw std::runtime_error(std::string("libheif: ") + error.message);
    }
}

// Encodes one picture into the context. The caller owns the returned handle and must release it;
// the encoded image itself stays in the context.
heif_image_handle* EncodeInto(heif_context* context, const QImage& picture, int orientation)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    Check(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image));
    Check(heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8));
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because QImage and libheif each choose their own row padding.
    for (int y = 0; y < rgb.height(); ++y) {
        std::memcpy(plane + qint64(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    }
    heif_encoder* encoder = nullptr;
    Check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_encoding_options* options = heif_encoding_options_alloc();
    // libheif numbers its orientations 1 to 8 as Exif does, so a cast is enough. The other options
    // keep the defaults filled in by the alloc call.
    options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_image_handle* handle = nullptr;
    // The error is held until the options, encoder and image are released; checking it at once
    // would throw past those calls.
    const heif_error error = heif_context_encode_image(context, image, encoder, options, &handle);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_image_release(image);
    Check(error);
    return handle;
}

} // namespace

void WriteHeic(const QString& path, const QImage& image, int orientation, const QImage& other)
{
    const std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!other.isNull()) {
        heif_image_handle_release(EncodeInto(context.get(), other, 1));
    }
    heif_image_handle* primary = EncodeInto(context.get(), image, orientation);
    // Set explicitly because with a second picture this one is not the first in the file: a reader
    // that simply takes the first image would get the other.
    Check(heif_context_set_primary_image(context.get(), primary));
    heif_image_handle_release(primary);
    Check(heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()));
}

} // namespace PhotoFixtures
