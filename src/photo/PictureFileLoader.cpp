#include "PictureFileLoader.h"

#include "HeifPicture.h"
#include "JpegStrips.h"
#include "Orientation.h"
#include "ProgramName.h"
#include "RaisedError.h"
#include "RowReduction.h"
#include "Thumbnail.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct TjDestroy
{
    void operator()(void* handle) const { tjDestroy(handle); }
};

// Collects the operator's messages in one place; every refusal names the file.
class Refusal
{
public:
    explicit Refusal(const QString& fileName)
        : m_name(QStringLiteral("«") + QFileInfo(fileName).fileName() + QStringLiteral("»"))
    {}

    [[noreturn]] void NotFound() const
    {
        Raise(PictureLoader::InvalidPicture, QStringLiteral("No se encontró el archivo %1.").arg(m_name));
    }
    [[noreturn]] void CannotOpen() const
    {
        Raise(PictureLoader::InvalidPicture, QStringLiteral("No se pudo leer el archivo %1.").arg(m_name));
    }
    [[noreturn]] void Empty() const
    {
        Raise(PictureLoader::InvalidPicture,
              QStringLiteral("El archivo %1 está vacío: no contiene ninguna imagen.").arg(m_name));
    }
    [[noreturn]] void NotAPicture() const
    {
        Raise(PictureLoader::InvalidPicture,
              QStringLiteral("El archivo %1 no es una imagen que el programa sepa leer.").arg(m_name));
    }
    [[noreturn]] void Damaged() const
    {
        Raise(PictureLoader::InvalidPicture,
              QStringLiteral("La imagen %1 está dañada o incompleta. Ábrala con un editor de imágenes, "
                             "guárdela de nuevo y vuelva a intentarlo.")
                  .arg(m_name));
    }
    [[noreturn]] void FileTooLarge() const
    {
        Raise(PictureLoader::InvalidPicture,
              QStringLiteral("El archivo %1 es demasiado grande para ser una foto.").arg(m_name));
    }
    [[noreturn]] void TooManyPixels(qint64 width, qint64 height, qint64 maxPixels, bool streamed) const
    {
        // Names the limit that applies: JPEGs read in strips have a larger one.
        const QString which = streamed ? QStringLiteral("fotos JPEG de hasta %1 megapíxeles")
                                       : QStringLiteral("imágenes de este tipo de hasta %1 megapíxeles");
        Raise(PictureLoader::InvalidPicture,
              QStringLiteral("La imagen %1 es demasiado grande (%2 × %3 píxeles). "
                             "El programa admite %4; redúzcala y vuelva a intentarlo.")
                  .arg(m_name)
                  .arg(width)
                  .arg(height)
                  .arg(which.arg(QString::number(static_cast<double>(maxPixels) / 1e6, 'g', 6))));
    }
    [[noreturn]] void NoDecoder() const
    {
        Raise(PictureLoader::InvalidPicture,
              QStringLiteral("La imagen %1 está codificada en un formato que este equipo no sabe decodificar "
                             "(falta el decodificador). Guárdela como JPEG y vuelva a intentarlo.")
                  .arg(m_name));
    }
    [[noreturn]] void InkTiff() const
    {
        Raise(PictureLoader::InvalidPicture,
              QStringLiteral("La imagen %1 es un TIFF en colores de imprenta (CMYK), que el programa no sabe leer. "
                             "Guárdela en colores RGB o como JPEG y vuelva a intentarlo.")
                  .arg(m_name));
    }
    [[noreturn]] void TooThin(qint64 width, qint64 height) const
    {
        // Names the side that is short: one pixel wide is narrow, one pixel high is low.
        const QString which = width < 2 && height < 2 ? QStringLiteral("pequeña")
                              : width < 2             ? QStringLiteral("estrecha")
                                                      : QStringLiteral("baja");
        Raise(PictureLoader::InvalidPicture,
              QStringLiteral("La imagen %1 mide %2 × %3 píxeles: es demasiado %4 para hacer una miniatura.")
                  .arg(m_name)
                  .arg(width)
                  .arg(height)
                  .arg(which));
    }
    [[noreturn]] void BeyondDecoderLimit() const
    {
        // The decoder's own ceiling on a side, far below the pixel budget; the size may also be a lie.
        Raise(PictureLoader::InvalidPicture,
              QStringLiteral("La imagen %1 es más grande de lo que el decodificador sabe abrir, o está dañada. "
                             "Redúzcala o guárdela como JPEG y vuelva a intentarlo.")
                  .arg(m_name));
    }
    [[noreturn]] void NoMemory() const
    {
        Raise(PictureLoader::OutOfMemory,
              QStringLiteral("No hay memoria suficiente para abrir la imagen %1.").arg(m_name));
    }

private:
    [[noreturn]] static void Raise(int number, const QString& description)
    {
        throw RaisedError(number, ProgramName(), description);
    }

    QString m_name;
};

void CheckPixelBudget(qint64 width, qint64 height, qint64 maxPixels, const Refusal& refuse, bool streamed = false)
{
    if (width > 0 && height > 0 && width * height > maxPixels) {
        refuse.TooManyPixels(width, height, maxPixels, streamed);
    }
}

// The picture turned upright. Copies in square tiles so that a quarter turn, which
// walks the source across its rows, stays within the cache.
cDIBSection Oriented(cDIBSection source, QImageIOHandler::Transformations transformation, const Refusal& refuse)
{
    if (transformation == QImageIOHandler::TransformationNone) {
        return source;
    }
    const int w = source.Width();
    const int h = source.Height();
    const OrientationMapping m = MappingFor(transformation, w, h);
    const int ow = m.swapsSides ? h : w;
    const int oh = m.swapsSides ? w : h;
    cDIBSection out;
    if (!out.Create(ow, oh)) {
        refuse.NoMemory();
    }

    // In memory rows are bottom-up: source (sx, sy) lies at (h - 1 - sy) * pitch + 3 * sx.
    const qint64 sp = source.BytesPerScanLine();
    const qint64 op = out.BytesPerScanLine();
    const qint64 stepX = 3 * qint64(m.xx) - qint64(m.yx) * sp; // bytes per output column
    const qint64 stepY = 3 * qint64(m.xy) - qint64(m.yy) * sp; // bytes per output row, downwards
    const qint64 origin = (h - 1 - qint64(m.y0)) * sp + 3 * qint64(m.x0);
    const uchar* src = source.DIBSectionBitsPtr();
    uchar* dst = out.DIBSectionBitsPtr();

    constexpr int Tile = 64;
    for (int y0 = 0; y0 < oh; y0 += Tile) {
        const int y1 = std::min(oh, y0 + Tile);
        for (int x0 = 0; x0 < ow; x0 += Tile) {
            const int x1 = std::min(ow, x0 + Tile);
            for (int y = y0; y < y1; ++y) {
                uchar* row = dst + (oh - 1 - qint64(y)) * op;
                qint64 from = origin + y * stepY + x0 * stepX;
                for (int x = x0; x < x1; ++x, from += stepX) {
                    std::memcpy(row + 3 * qint64(x), src + from, 3);
                }
            }
        }
    }
    return out;
}

// Whether a TIFF's first image stores its colours as printing inks (CMYK) in a form Qt's reader cannot
// turn into screen colours: other than four or more 8-bit samples of the CMYK ink set. An 8-bit CMYK TIFF
// that does not read is damaged, not of a kind the program cannot read.
bool IsUnreadableInkTiff(QIODevice* device)
{
    if (!device->seek(0)) {
        return false;
    }
    const QByteArray head = device->read(8);
    if (head.size() < 8 || (!head.startsWith("II*") && !head.startsWith("MM\0*"))) {
        return false;
    }
    const bool little = head[0] == 'I';
    const auto number = [little](const QByteArray& bytes, qsizetype at, int size) {
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            const auto byte = static_cast<quint32>(static_cast<uchar>(bytes[at + (little ? size - 1 - i : i)]));
            value = (value << 8) | byte;
        }
        return value;
    };
    if (!device->seek(number(head, 4, 4))) {
        return false;
    }
    const QByteArray countBytes = device->read(2);
    if (countBytes.size() < 2) {
        return false;
    }
    const QByteArray entries = device->read(qint64(number(countBytes, 0, 2)) * 12);
    // Defaults of the tags a file may leave out.
    quint32 photometric = 0;
    quint32 bitsPerSample = 1;
    quint32 samplesPerPixel = 1;
    quint32 inkSet = 1; // CMYK
    for (qsizetype at = 0; at + 12 <= entries.size(); at += 12) {
        const quint32 tag = number(entries, at, 2);
        const quint32 count = number(entries, at + 4, 4);
        quint32 value = number(entries, at + 8, 2); // every tag read here is a SHORT
        if (tag == 258 && count > 2) {
            // One size per sample, stored elsewhere: the first is the one that matters.
            if (!device->seek(number(entries, at + 8, 4))) {
                return false;
            }
            const QByteArray first = device->read(2);
            if (first.size() < 2) {
                return false;
            }
            value = number(first, 0, 2);
        }
        switch (tag) {
        case 262:
            photometric = value;
            break;
        case 258:
            bitsPerSample = value;
            break;
        case 277:
            samplesPerPixel = value;
            break;
        case 332:
            inkSet = value;
            break;
        default:
            break;
        }
    }
    const bool inks = photometric == 5; // separated
    return inks && (bitsPerSample != 8 || samplesPerPixel < 4 || inkSet != 1);
}

cDIBSection LoadWithQt(QIODevice* device, const QByteArray& format, qint64 maxPixels, const Refusal& refuse)
{
    QImageReader reader(device, format);
    reader.setAutoTransform(true);
    // Qt's own ceiling would refuse large photos well inside the budget; 8 bytes a pixel covers its widest format.
    const qint64 pixelsPerMegabyte = (1 << 20) / 8;
    reader.setAllocationLimit(static_cast<int>(std::min<qint64>(maxPixels / pixelsPerMegabyte + 1, 1 << 30)));
    if (!reader.canRead()) {
        refuse.NotAPicture();
    }
    const QSize claimed = reader.size();
    CheckPixelBudget(claimed.width(), claimed.height(), maxPixels, refuse);

    // Some readers stop at the end of a cut file and leave the rest of the picture as the memory
    // held it; read into a black picture of the announced size, they leave that rest black.
    QImage image;
    const QImage::Format announced = reader.imageFormat();
    if (!claimed.isEmpty() && announced != QImage::Format_Invalid) {
        image = QImage(claimed, announced);
        image.fill(0);
    }
    if (!reader.read(&image)) {
        image = QImage();
    }
    if (image.isNull()) {
        if (reader.error() == QImageReader::UnsupportedFormatError) {
            refuse.NotAPicture();
        }
        if (IsUnreadableInkTiff(device)) {
            refuse.InkTiff();
        }
        refuse.Damaged();
    }
    CheckPixelBudget(image.width(), image.height(), maxPixels, refuse);

    cDIBSection picture;
    picture.CreateFromPicture(image);
    if (picture.DIBSectionBitsPtr() == nullptr) {
        refuse.NoMemory();
    }
    return picture;
}

// The orientation the camera recorded, read by Qt from the file's header.
QImageIOHandler::Transformations RecordedOrientation(const QByteArray& jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    return reader.transformation();
}

cDIBSection LoadJpeg(const QByteArray& jpeg, qint64 maxPixels, const Refusal& refuse)
{
    const std::unique_ptr<void, TjDestroy> decoder(tjInitDecompress());
    if (!decoder) {
        refuse.NoMemory();
    }
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const auto size = static_cast<unsigned long>(jpeg.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    // A stream cut short inside its header "succeeds" as tables only, leaving the size unset.
    if (tjDecompressHeader3(decoder.get(), data, size, &width, &height, &subsampling, &colorspace) != 0 || width <= 0 ||
        height <= 0) {
        refuse.Damaged();
    }
    CheckPixelBudget(width, height, maxPixels, refuse);

    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        // No direct CMYK to BGR conversion in the decoder; Qt knows the inverted CMYK that print software writes.
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        return LoadWithQt(&buffer, "jpeg", maxPixels, refuse);
    }

    cDIBSection picture;
    if (!picture.Create(width, height)) {
        refuse.NoMemory();
    }
    if (tjDecompress2(decoder.get(),
                      data,
                      size,
                      picture.DIBSectionBitsPtr(),
                      width,
                      picture.BytesPerScanLine(),
                      height,
                      TJPF_BGR,
                      TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        // A warning means corrupt or missing data (a truncated file decodes as grey below the cut);
        // a progressive file of hundreds of scans is built to keep the decoder busy, not a photo.
        refuse.Damaged();
    }
    return Oriented(std::move(picture), RecordedOrientation(jpeg), refuse);
}

cDIBSection LoadHeif(const QString& fileName, qint64 maxPixels, const Refusal& refuse)
{
    HeifPicture::Result heif = HeifPicture::Load(fileName, maxPixels);
    switch (heif.outcome) {
    case HeifPicture::Outcome::Done:
        return std::move(heif.picture);
    case HeifPicture::Outcome::NoDecoder:
        refuse.NoDecoder();
    case HeifPicture::Outcome::TooManyPixels:
        refuse.TooManyPixels(heif.size.width(), heif.size.height(), maxPixels, false);
    case HeifPicture::Outcome::NoMemory:
        refuse.NoMemory();
    case HeifPicture::Outcome::BeyondDecoderLimit:
        refuse.BeyondDecoderLimit();
    case HeifPicture::Outcome::Damaged:
        break;
    }
    refuse.Damaged();
}

// The thumbnail and preview of a picture decoded whole.
ReducedPicture ReducedWhole(const cDIBSection& picture, QSize previewMax, const Refusal& refuse)
{
    if (picture.Width() < 2 || picture.Height() < 2) {
        refuse.TooThin(picture.Width(), picture.Height());
    }
    return ReducePicture(picture, previewMax);
}

// The orientation the camera recorded, read by Qt from the header of the file.
QImageIOHandler::Transformations RecordedOrientation(const QString& fileName)
{
    QImageReader reader(fileName, "jpeg");
    return reader.transformation();
}

struct FileClose
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Opens the picked file after the checks every load makes; the file is left open for peeking.
void CheckedOpen(QFile& file, const Refusal& refuse)
{
    const QString& fileName = file.fileName();
    const QFileInfo info(fileName);
    // Only a plain file: opening a pipe or a device could block or never end.
    if (fileName.isEmpty() || !info.exists()) {
        refuse.NotFound();
    }
    if (!info.isFile()) {
        refuse.NotAPicture();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        refuse.CannotOpen();
    }
    if (file.size() == 0) {
        refuse.Empty();
    }
}

bool StartsAsJpeg(QFile& file)
{
    static const QByteArray JpegStart("\xFF\xD8\xFF", 3);
    return file.peek(JpegStart.size()) == JpegStart;
}

} // namespace

PictureFileLoader::PictureFileLoader(qint64 maxPixels, qint64 maxStreamedPixels)
    : m_maxPixels(maxPixels)
    , m_maxStreamedPixels(std::max(maxPixels, maxStreamedPixels))
{}

cDIBSection PictureFileLoader::LoadPicture(const QString& strFileName)
{
    const Refusal refuse(strFileName);
    QFile file(strFileName);
    CheckedOpen(file, refuse);
    if (!StartsAsJpeg(file)) {
        if (HeifPicture::LooksLikeHeif(file.peek(64))) {
            file.close();
            return LoadHeif(strFileName, m_maxPixels, refuse);
        }
        return LoadWithQt(&file, {}, m_maxPixels, refuse);
    }
    const qint64 fileSize = file.size();
    if (fileSize > MaxJpegFileBytes) {
        refuse.FileTooLarge();
    }
    const QByteArray jpeg = file.readAll();
    if (jpeg.size() != fileSize) {
        refuse.CannotOpen();
    }
    return LoadJpeg(jpeg, m_maxPixels, refuse);
}

ReducedPicture PictureFileLoader::LoadReduced(const QString& strFileName, QSize previewMax)
{
    const Refusal refuse(strFileName);
    QFile file(strFileName);
    CheckedOpen(file, refuse);
    const bool jpeg = StartsAsJpeg(file);
    file.close();
    if (!jpeg) {
        return ReducedWhole(LoadPicture(strFileName), previewMax, refuse);
    }
    // "e": not inherited by programs started later.
    const std::unique_ptr<std::FILE, FileClose> stream(std::fopen(QFile::encodeName(strFileName).constData(), "rbe"));
    if (!stream) {
        refuse.CannotOpen();
    }
    try {
        JpegStrips strips(stream.get());
        JpegStrips::Header header;
        const JpegStrips::Outcome read = strips.ReadHeader(header);
        if (read == JpegStrips::Outcome::NoMemory) {
            refuse.NoMemory();
        }
        if (read != JpegStrips::Outcome::Done) {
            refuse.Damaged();
        }
        const QImageIOHandler::Transformations transformation = RecordedOrientation(strFileName);
        const OrientationMapping mapping = MappingFor(transformation, header.width, header.height);
        const QSize stored(header.width, header.height);
        const QSize upright = mapping.swapsSides ? stored.transposed() : stored;
        if (header.cmyk || upright.width() < 2 || upright.height() < 2) {
            // CMYK goes through Qt; a picture one pixel thin has nothing to interpolate and is small.
            return ReducedWhole(LoadPicture(strFileName), previewMax, refuse);
        }
        // A file of several scans holds every coefficient of the picture while it decodes: a whole decode's memory.
        CheckPixelBudget(header.width,
                         header.height,
                         header.multipleScans ? m_maxPixels : m_maxStreamedPixels,
                         refuse,
                         !header.multipleScans);

        const QSize thumbnailSize = ThumbnailSize(upright.width(), upright.height());
        RowReduction thumbnail(stored, mapping, thumbnailSize);
        RowReduction preview(stored, mapping, PreviewSize(upright, previewMax));
        const JpegStrips::Outcome decoded = strips.Decode({&thumbnail, &preview});
        if (decoded == JpegStrips::Outcome::NoMemory) {
            refuse.NoMemory();
        }
        if (decoded != JpegStrips::Outcome::Done) {
            refuse.Damaged();
        }
        ReducedPicture reduced;
        reduced.size = upright;
        reduced.thumbnail = thumbnail.Result();
        const std::unique_ptr<cDIBSection> previewPicture = preview.Result();
        if (!reduced.thumbnail || !previewPicture) {
            refuse.NoMemory();
        }
        reduced.preview = previewPicture->ToQImage();
        return reduced;
    } catch (const std::bad_alloc&) {
        refuse.NoMemory();
    }
}
