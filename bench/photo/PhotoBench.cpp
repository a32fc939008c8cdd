// Attaching a 24-megapixel photo against decoding the same file alone with
// libjpeg-turbo, in one run:
//   Attach/Baseline  read and decode the file into a newly allocated buffer, as any decode does
//   Attach/WarmDecode  the same decode into a buffer allocated once and reused: the decoder's
//                    bare speed, without the cost of fresh memory (for comparison only)
//   Attach/Pipeline  PhotoFolder::Attach: load, upright, make the thumbnail, encode, write
//   Attach/Reduced   the picture loader's thumbnail and preview read in strips, alone
//   Attach/EntropyOnly  every block of the file entropy-decoded and nothing more (every row skipped but the
//                    last): what any exact reading of the file must do, the floor of an attach
//   Attach/Load      the picture loader alone
//   Attach/Resample  the thumbnail's resampling alone
//   Attach/Encode    writing the thumbnail JPEG alone
//   Attach/Rotated   PhotoFolder::Attach of the same photo recorded by a phone held upright
//                    (orientation 6: the thumbnail reads the stored rows that are its columns)
//   Big/Baseline     a bare full decode of a generated 200-megapixel JPEG (16330 x 12247) into a new buffer
//   Big/WarmDecode   as Attach/WarmDecode, for the big photo (for comparison only)
//   Big/Attach       PhotoFolder::Attach of that file, read in strips
//   Big/EntropyOnly  the floor, as Attach/EntropyOnly
// Before the timings, the 24 MP and 200 MP thumbnails made in strips are checked against those of the whole
// decode (24 MP, orientations 1, 3, 6, 8), and the 200 MP attach's peak memory is measured: VmHWM
// reset through /proc/self/clear_refs, read before and after.
#include "PhotoFolder.h"
#include "PictureFileLoader.h"
#include "RatioReporter.h"
#include "Thumbnail.h"
#include "cDIBSection.h"
#include "mIntelJPEGLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <turbojpeg.h>

#include <cstdio>
#include <jpeglib.h>
#include <fstream>
#include <string>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;
constexpr int BigWidth = 16330;
constexpr int BigHeight = 12247;

// Something like a photo: smooth shading, edges, texture and a little sensor noise,
// so the encoder has real work and the file has a photo's size (not a flat colour).
QImage PhotoLikePicture()
{
    QImage image(PhotoWidth, PhotoHeight, QImage::Format_RGB888);
    QRandomGenerator noise(24);
    for (int y = 0; y < PhotoHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < PhotoWidth; ++x) {
            const double sky = 1.0 - double(y) / PhotoHeight;
            const bool body = (x - 3000) * (x - 3000) / 4 + (y - 2600) * (y - 2600) < 1100 * 1100;
            const double texture = 18 * std::sin(x * 0.05) * std::cos(y * 0.031) + 10 * std::sin((x + y) * 0.27);
            const int n = static_cast<int>(noise.bounded(9)) - 4;
            int r = body ? 170 : static_cast<int>(90 + 120 * sky);
            int g = body ? 30 : static_cast<int>(120 + 90 * sky);
            int b = body ? 40 : static_cast<int>(150 + 100 * sky);
            r += static_cast<int>(texture) + n;
            g += static_cast<int>(texture * 0.8) + n;
            b += static_cast<int>(texture * 0.6) + n;
            row[3 * x + 0] = static_cast<uchar>(std::clamp(r, 0, 255));
            row[3 * x + 1] = static_cast<uchar>(std::clamp(g, 0, 255));
            row[3 * x + 2] = static_cast<uchar>(std::clamp(b, 0, 255));
        }
    }
    return image;
}

// One row of something like a photo, as PhotoLikePicture draws it, for pictures too big to hold.
void PhotoLikeRow(int y, int width, int height, QRandomGenerator& noise, unsigned char* row)
{
    for (int x = 0; x < width; ++x) {
        const double sky = 1.0 - double(y) / height;
        const qint64 dx = x - width / 2;
        const qint64 dy = y - height * 13 / 20;
        const bool body = dx * dx / 4 + dy * dy < qint64(height / 4) * (height / 4);
        const double texture = 18 * std::sin(x * 0.05) * std::cos(y * 0.031) + 10 * std::sin((x + y) * 0.27);
        const int n = static_cast<int>(noise.bounded(9)) - 4;
        const int r = (body ? 170 : static_cast<int>(90 + 120 * sky)) + static_cast<int>(texture) + n;
        const int g = (body ? 30 : static_cast<int>(120 + 90 * sky)) + static_cast<int>(texture * 0.8) + n;
        const int b = (body ? 40 : static_cast<int>(150 + 100 * sky)) + static_cast<int>(texture * 0.6) + n;
        row[3 * x + 0] = static_cast<unsigned char>(std::clamp(r, 0, 255));
        row[3 * x + 1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
        row[3 * x + 2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
    }
}

// Encodes a width x height photo-like JPEG a row at a time, never holding the picture.
void WriteBigJpeg(const QString& path, int width, int height)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write the big photo");
    }
    jpeg_compress_struct info = {};
    jpeg_error_mgr errors = {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    QRandomGenerator noise(200);
    for (int y = 0; y < height; ++y) {
        PhotoLikeRow(y, width, height, noise, row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// Peak resident memory of this process, in kB.
long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

QByteArray ThumbnailBytes(const cDIBSection& thumbnail)
{
    return QByteArray(reinterpret_cast<const char*>(thumbnail.DIBSectionBitsPtr()),
                      qsizetype(thumbnail.BytesPerScanLine()) * thumbnail.Height());
}

struct BigSetup
{
    QTemporaryDir dir;
    QString photo = dir.filePath(QStringLiteral("DSC_0200.JPG"));
    QString folder = dir.filePath(QStringLiteral("jpg"));

    BigSetup()
    {
        WriteBigJpeg(photo, BigWidth, BigHeight);
        std::printf("Big photo: %d x %d, %.1f MB\n", BigWidth, BigHeight, QFileInfo(photo).size() / 1e6);
    }
};

BigSetup& Big()
{
    static BigSetup setup;
    return setup;
}

// The attach of the big photo with its peak memory, first thing in the process, before any
// benchmark has touched a big buffer.
void MeasureBigAttachMemory()
{
    const BigSetup& big = Big();
    PhotoFolder photos(big.folder);
    ResetPeakResident();
    const long before = PeakResidentKb();
    const AttachedPhoto attached = photos.Attach(big.photo);
    const long after = PeakResidentKb();
    std::printf("Big attach: %d x %d; VmHWM %ld kB before, %ld kB during: %.1f MB above (limit 64 MB)\n",
                attached.size.width(),
                attached.size.height(),
                before,
                after,
                (after - before) / 1024.0);
}

struct Setup
{
    QTemporaryDir dir;
    QString photo;
    QString rotatedPhoto;
    QString folder;
    cDIBSection picture;
    std::unique_ptr<cDIBSection> thumbnail;

    Setup()
    {
        const QImage image = PhotoLikePicture();
        tjhandle encoder = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(encoder,
                        image.constBits(),
                        PhotoWidth,
                        static_cast<int>(image.bytesPerLine()),
                        PhotoHeight,
                        TJPF_RGB,
                        &jpeg,
                        &size,
                        TJSAMP_420,
                        92,
                        0) != 0) {
            throw std::runtime_error("cannot encode the test photo");
        }
        photo = dir.filePath(QStringLiteral("DSC_0001.JPG"));
        QFile file(photo);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(jpeg), static_cast<qint64>(size));
        file.close();

        // The same photo with an Exif block recording orientation 6.
        const char exif[] = {'\xFF', '\xE1', 0, 34,   'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                             0,      1,      1, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
        rotatedPhoto = dir.filePath(QStringLiteral("DSC_0002.JPG"));
        QFile rotated(rotatedPhoto);
        rotated.open(QIODevice::WriteOnly);
        rotated.write(reinterpret_cast<const char*>(jpeg), 2);
        rotated.write(exif, sizeof exif);
        rotated.write(reinterpret_cast<const char*>(jpeg) + 2, static_cast<qint64>(size) - 2);
        rotated.close();
        std::printf("Test photo: %d x %d, %.1f MB\n", PhotoWidth, PhotoHeight, size / 1e6);

        folder = dir.filePath(QStringLiteral("jpg"));
        picture = PictureFileLoader().LoadPicture(photo);
        const QSize size2 = ThumbnailSize(picture.Width(), picture.Height());
        thumbnail = picture.Resample(size2.height(), size2.width());
        CheckStripsAgainstWholeDecode(jpeg, size);
        tjFree(jpeg);
        tjDestroy(encoder);
    }

    // The thumbnail read in strips must be the whole decode's, byte for byte, in every orientation.
    void CheckStripsAgainstWholeDecode(const unsigned char* jpeg, unsigned long size) const
    {
        for (char orientation : {1, 3, 6, 8}) {
            const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                 0, 1, 1, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0};
            const QString path = dir.filePath(QStringLiteral("check.jpg"));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(reinterpret_cast<const char*>(jpeg), 2);
            file.write(exif, sizeof exif);
            file.write(reinterpret_cast<const char*>(jpeg) + 2, static_cast<qint64>(size) - 2);
            file.close();
            PictureFileLoader loader;
            const ReducedPicture strips = loader.LoadReduced(path, QSize(440, 440));
            const auto whole = MakeThumbnail(loader.LoadPicture(path));
            if (ThumbnailBytes(*strips.thumbnail) != ThumbnailBytes(*whole)) {
                throw std::runtime_error("the thumbnail read in strips differs from the whole decode's");
            }
        }
        std::printf("24 MP thumbnails in strips: byte for byte those of the whole decode (orientations 1, 3, 6, 8)\n");
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Reads and decodes the whole file into a fresh buffer each time: the cost an attach is measured against.
void DecodeWhole(benchmark::State& state, const QString& photo)
{
    tjhandle decoder = tjInitDecompress();
    for (auto _ : state) {
        const QByteArray jpeg = ReadAll(photo);
        const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
        const auto size = static_cast<unsigned long>(jpeg.size());
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        tjDecompressHeader3(decoder, data, size, &width, &height, &subsampling, &colorspace);
        const std::unique_ptr<unsigned char[]> pixels(new unsigned char[size_t(width) * height * 3]);
        if (tjDecompress2(decoder, data, size, pixels.get(), width, 0, height, TJPF_BGR, 0) != 0) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    tjDestroy(decoder);
}

void AttachInto(benchmark::State& state, const QString& folder, const QString& photo)
{
    PhotoFolder photos(folder);
    for (auto _ : state) {
        const AttachedPhoto attached = photos.Attach(photo);
        benchmark::DoNotOptimize(attached.preview.constBits());
    }
}

void Baseline(benchmark::State& state)
{
    DecodeWhole(state, Shared().photo);
}

// The same decode into a buffer allocated and touched once: the decoder's bare speed.
void DecodeWarm(benchmark::State& state, const QString& photo, int width, int height)
{
    tjhandle decoder = tjInitDecompress();
    const std::unique_ptr<unsigned char[]> pixels(new unsigned char[size_t(width) * height * 3]);
    std::memset(pixels.get(), 0, size_t(width) * height * 3);
    for (auto _ : state) {
        const QByteArray jpeg = ReadAll(photo);
        const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
        const auto size = static_cast<unsigned long>(jpeg.size());
        int w = 0, h = 0, subsampling = 0, colorspace = 0;
        tjDecompressHeader3(decoder, data, size, &w, &h, &subsampling, &colorspace);
        if (w != width || h != height || tjDecompress2(decoder, data, size, pixels.get(), w, 0, h, TJPF_BGR, 0) != 0) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    tjDestroy(decoder);
}

void WarmDecode(benchmark::State& state)
{
    DecodeWarm(state, Shared().photo, PhotoWidth, PhotoHeight);
}

void BigWarmDecode(benchmark::State& state)
{
    DecodeWarm(state, Big().photo, BigWidth, BigHeight);
}

// Entropy-decodes the whole file: libjpeg skips whole row groups without their inverse DCT,
// upsampling or colour conversion; only the last row is made.
void EntropyDecode(benchmark::State& state, const QString& photo)
{
    std::vector<JSAMPLE> row;
    for (auto _ : state) {
        std::FILE* file = std::fopen(QFile::encodeName(photo).constData(), "rb");
        if (file == nullptr) {
            state.SkipWithError("cannot open the photo");
            return;
        }
        jpeg_decompress_struct info = {};
        jpeg_error_mgr errors = {};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        jpeg_skip_scanlines(&info, info.output_height - 1);
        row.resize(size_t(info.output_width) * 3);
        JSAMPROW last = row.data();
        jpeg_read_scanlines(&info, &last, 1);
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        benchmark::DoNotOptimize(row.data());
    }
}

void EntropyOnly(benchmark::State& state)
{
    EntropyDecode(state, Shared().photo);
}

void BigEntropyOnly(benchmark::State& state)
{
    EntropyDecode(state, Big().photo);
}

void Reduced(benchmark::State& state)
{
    const Setup& s = Shared();
    PictureFileLoader loader;
    for (auto _ : state) {
        const ReducedPicture reduced = loader.LoadReduced(s.photo, QSize(440, 440));
        benchmark::DoNotOptimize(reduced.preview.constBits());
    }
}

void Pipeline(benchmark::State& state)
{
    const Setup& s = Shared();
    AttachInto(state, s.folder, s.photo);
}

void BigBaseline(benchmark::State& state)
{
    DecodeWhole(state, Big().photo);
}

void BigAttach(benchmark::State& state)
{
    const BigSetup& s = Big();
    AttachInto(state, s.folder, s.photo);
}

void Rotated(benchmark::State& state)
{
    const Setup& s = Shared();
    PhotoFolder photos(s.folder);
    for (auto _ : state) {
        const AttachedPhoto attached = photos.Attach(s.rotatedPhoto);
        if (attached.size.width() != PhotoHeight) {
            state.SkipWithError("orientation not applied");
        }
    }
}

void Load(benchmark::State& state)
{
    const Setup& s = Shared();
    PictureFileLoader loader;
    for (auto _ : state) {
        const cDIBSection picture = loader.LoadPicture(s.photo);
        benchmark::DoNotOptimize(picture.DIBSectionBitsPtr());
    }
}

void Resample(benchmark::State& state)
{
    const Setup& s = Shared();
    for (auto _ : state) {
        const auto thumbnail = s.picture.Resample(s.thumbnail->Height(), s.thumbnail->Width());
        benchmark::DoNotOptimize(thumbnail->DIBSectionBitsPtr());
    }
}

void Encode(benchmark::State& state)
{
    const Setup& s = Shared();
    const QString path = s.dir.filePath(QStringLiteral("thumbnail.jpg"));
    for (auto _ : state) {
        SaveDIBToJPEG(*s.thumbnail, path, ThumbnailQuality);
    }
}

} // namespace

BENCHMARK(Baseline)->Name("Attach/Baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(WarmDecode)->Name("Attach/WarmDecode")->Unit(benchmark::kMillisecond);
BENCHMARK(Pipeline)->Name("Attach/Pipeline")->Unit(benchmark::kMillisecond);
BENCHMARK(Reduced)->Name("Attach/Reduced")->Unit(benchmark::kMillisecond);
BENCHMARK(EntropyOnly)->Name("Attach/EntropyOnly")->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Name("Attach/Load")->Unit(benchmark::kMillisecond);
BENCHMARK(Resample)->Name("Attach/Resample")->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->Name("Attach/Encode")->Unit(benchmark::kMillisecond);
BENCHMARK(Rotated)->Name("Attach/Rotated")->Unit(benchmark::kMillisecond);
BENCHMARK(BigBaseline)->Name("Big/Baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BigWarmDecode)->Name("Big/WarmDecode")->Unit(benchmark::kMillisecond);
BENCHMARK(BigAttach)->Name("Big/Attach")->Unit(benchmark::kMillisecond);
BENCHMARK(BigEntropyOnly)->Name("Big/EntropyOnly")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // A decode takes a good part of a second: give every benchmark several iterations by default
    // (a --benchmark_min_time on the command line comes later and wins). Set here, not per benchmark,
    // so the names stay "<group>/<variant>" for the ratios.
    std::vector<char*> args(argv, argv + argc);
    char minTime[] = "--benchmark_min_time=3";
    args.insert(args.begin() + 1, minTime);
    int count = static_cast<int>(args.size());
    MeasureBigAttachMemory();
    Shared();
    return RunBenchmarksWithRatios(count, args.data());
}
