#include "PictureFileLoader.h"

#include "ProgramName.h"
#include "RaisedError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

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
    [[noreturn]] void TooManyPixels(qint64 width, qint64 height, qint64 maxPixels) const
    {
        Raise(PictureLoader::InvalidPicture,
              QStringLiteral("La imagen %1 es demasiado grande (%2 × %3 píxeles). "
                             "El programa admite fotos de hasta %4 megapíxeles; redúzcala y vuelva a intentarlo.")
                  .arg(m_name)
                  .arg(width)
                  .arg(height)
                  .arg(QString::number(static_cast<double>(maxPixels) / 1e6, 'g', 4)));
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

void CheckPixelBudget(qint64 width, qint64 height, qint64 maxPixels, const Refusal& refuse)
{
    if (width > 0 && height > 0 && width * height > maxPixels) {
        refuse.TooManyPixels(width, height, maxPixels);
    }
}

// Source pixel of output pixel (x, y), both counted from the top-left of their picture:
// sx = x0 + xx * x + xy * y, sy = y0 + yx * x + yy * y.
struct Mapping
{
    int x0, xx, xy;
    int y0, yx, yy;
    bool swapsSides;
};

// Qt's meaning of the flags: mirror (left-right) and flip (top-bottom) first, then a quarter turn clockwise.
Mapping MappingFor(QImageIOHandler::Transformations transformation, int w, int h)
{
    switch (static_cast<int>(transformation)) {
    case QImageIOHandler::TransformationMirror:
        return {w - 1, -1, 0, 0, 0, 1, false};
    case QImageIOHandler::TransformationFlip:
        return {0, 1, 0, h - 1, 0, -1, false};
    case QImageIOHandler::TransformationRotate180:
        return {w - 1, -1, 0, h - 1, 0, -1, false};
    case QImageIOHandler::TransformationRotate90:
        return {0, 0, 1, h - 1, -1, 0, true};
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return {w - 1, 0, -1, h - 1, -1, 0, true};
    case QImageIOHandler::TransformationFlipAndRotate90:
        return {0, 0, 1, 0, 1, 0, true};
    case QImageIOHandler::TransformationRotate270:
        return {w - 1, 0, -1, 0, 1, 0, true};
    default:
        return {0, 1, 0, 0, 0, 1, false};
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
    const Mapping m = MappingFor(transformation, w, h);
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

    const QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::UnsupportedFormatError) {
            refuse.NotAPicture();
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

} // namespace

PictureFileLoader::PictureFileLoader(qint64 maxPixels)
    : m_maxPixels(maxPixels)
{}

cDIBSection PictureFileLoader::LoadPicture(const QString& strFileName)
{
    const Refusal refuse(strFileName);
    const QFileInfo info(strFileName);
    // Only a plain file: opening a pipe or a device could block or never end.
    if (strFileName.isEmpty() || !info.exists()) {
        refuse.NotFound();
    }
    if (!info.isFile()) {
        refuse.NotAPicture();
    }
    QFile file(strFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse.CannotOpen();
    }
    const qint64 fileSize = file.size();
    if (fileSize == 0) {
        refuse.Empty();
    }

    static const QByteArray JpegStart("\xFF\xD8\xFF", 3);
    if (file.peek(JpegStart.size()) != JpegStart) {
        return LoadWithQt(&file, {}, m_maxPixels, refuse);
    }
    if (fileSize > MaxJpegFileBytes) {
        refuse.FileTooLarge();
    }
    const QByteArray jpeg = file.readAll();
    if (jpeg.size() != fileSize) {
        refuse.CannotOpen();
    }
    return LoadJpeg(jpeg, m_maxPixels, refuse);
}
