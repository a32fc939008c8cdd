#include "WebPictures.h"

#include "HeifPicture.h"
#include "PictureFileLoader.h"
#include "ProgramName.h"
#include "RaisedError.h"
#include "ScaledJpeg.h"
#include "cDIBSection.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct TjDestroy
{
    void operator()(void* handle) const { tjDestroy(handle); }
};

struct TjFree
{
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

[[noreturn]] void Stop()
{
    throw RaisedError(Stopped, ProgramName(), QStringLiteral("Detenido."));
}

[[noreturn]] void NoMemory(const QString& fileName)
{
    throw RaisedError(PictureLoader::OutOfMemory,
                      ProgramName(),
                      QStringLiteral("No hay memoria suficiente para abrir la imagen «%1».")
                          .arg(QFileInfo(fileName).fileName()));
}

void CheckStop(const std::atomic<bool>* stop)
{
    if (stop && stop->load(std::memory_order_relaxed)) {
        Stop();
    }
}

QSize ScaledToLongSide(QSize size, int longSide)
{
    if (size.isEmpty() || std::max(size.width(), size.height()) <= longSide) {
        return size;
    }
    return size.scaled(longSide, longSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// The stored picture turned as the camera recorded: Qt's flags mirror and flip first, then turn a quarter.
QImage Upright(QImage stored, QImageIOHandler::Transformations transformation)
{
    if (transformation & QImageIOHandler::TransformationMirror || transformation & QImageIOHandler::TransformationFlip) {
        stored = stored.mirrored(transformation & QImageIOHandler::TransformationMirror,
                                 transformation & QImageIOHandler::TransformationFlip);
    }
    if (transformation & QImageIOHandler::TransformationRotate90) {
        stored = stored.transformed(QTransform().rotate(90));
    }
    return stored;
}

// The picture with its colours moved from the embedded profile to sRGB; unchanged without a usable profile.
QImage InSrgb(QImage picture, const QByteArray& iccProfile)
{
    if (iccProfile.isEmpty()) {
        return picture;
    }
    const QColorSpace space = QColorSpace::fromIccProfile(iccProfile);
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) {
        return picture;
    }
    picture.setColorSpace(space);
    picture.convertToColorSpace(QColorSpace::SRgb);
    return picture;
}

// The picture in the RGB32 format the scaler and the encoder work in, drawn from an image in the loader's
// bottom-up layout without a second full-size copy when it can.
QImage FromLoaded(const cDIBSection& picture)
{
    // A view of the rows as they lie (bottom-up), scaled first and turned right way up when small.
    const QImage view(picture.DIBSectionBitsPtr(),
                      picture.Width(),
                      picture.Height(),
                      picture.BytesPerScanLine(),
                      QImage::Format_BGR888);
    const QSize scaled = ScaledToLongSide(view.size(), WebLongSide);
    QImage small = view.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (small.isNull()) {
        return {};
    }
    return small.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
}

// The picture reduced by a whole factor, each pixel the mean of a factor x factor block (those of the last row and
// column of blocks smaller), read from 8-bit RGB or RGBA rows (transparency laid over white) into Format_RGB32. The
// factor is the largest that keeps the long side at WebLongSide or more: the scaler after it has a small step left,
// and a phone's 48-megapixel picture is never held again at full size. Null for want of memory.
QImage ReducedForWeb(const QImage& view)
{
    const bool alpha = view.format() == QImage::Format_RGBA8888;
    const int bytes = alpha ? 4 : 3;
    const int factor = std::max(1, std::max(view.width(), view.height()) / WebLongSide);
    const int width = (view.width() + factor - 1) / factor;
    const int height = (view.height() + factor - 1) / factor;
    QImage reduced(width, height, QImage::Format_RGB32);
    if (reduced.isNull()) {
        return {};
    }
    std::vector<quint32> sums(size_t(width) * 3);
    for (int oy = 0; oy < height; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int top = oy * factor;
        const int bottom = std::min(view.height(), top + factor);
        for (int y = top; y < bottom; ++y) {
            const uchar* row = view.constScanLine(y);
            for (int ox = 0; ox < width; ++ox) {
                const int end = std::min(view.width(), (ox + 1) * factor);
                quint32 r = 0, g = 0, b = 0;
                for (int x = ox * factor; x < end; ++x) {
                    const uchar* p = row + x * bytes;
                    if (alpha) {
                        const quint32 a = p[3];
                        r += (p[0] * a + 255 * (255 - a) + 127) / 255;
                        g += (p[1] * a + 255 * (255 - a) + 127) / 255;
                        b += (p[2] * a + 255 * (255 - a) + 127) / 255;
                    } else {
                        r += p[0];
                        g += p[1];
                        b += p[2];
                    }
                }
                sums[3 * size_t(ox)] += r;
                sums[3 * size_t(ox) + 1] += g;
                sums[3 * size_t(ox) + 2] += b;
            }
        }
        auto* out = reinterpret_cast<QRgb*>(reduced.scanLine(oy));
        for (int ox = 0; ox < width; ++ox) {
            const quint32 count = quint32(bottom - top) * quint32(std::min(view.width(), (ox + 1) * factor) - ox * factor);
            out[ox] = qRgb(int((sums[3 * size_t(ox)] + count / 2) / count),
                           int((sums[3 * size_t(ox) + 1] + count / 2) / count),
                           int((sums[3 * size_t(ox) + 2] + count / 2) / count));
        }
    }
    return reduced;
}

bool IsHeif(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && HeifPicture::LooksLikeHeif(file.read(64));
}

} // namespace

QSize WebSize(QSize upright)
{
    if (upright.isEmpty()) {
        return {};
    }
    QSize size = ScaledToLongSide(upright, WebLongSide);
    if (size.width() >= WebBlock) {
        size.setWidth(size.width() - size.width() % WebBlock);
    }
    if (size.height() >= WebBlock) {
        size.setHeight(size.height() - size.height() % WebBlock);
    }
    return size;
}

QSize PreviewSizeOf(QSize web)
{
    return ScaledToLongSide(web, PreviewLongSide);
}

QByteArray EncodeWebJpeg(const QImage& picture)
{
    if (picture.isNull()) {
        return {};
    }
    const QImage rgb = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const std::unique_ptr<void, TjDestroy> encoder(tjInitCompress());
    if (!encoder || rgb.isNull()) {
        return {};
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(encoder.get(),
                                   rgb.constBits(),
                                   rgb.width(),
                                   int(rgb.bytesPerLine()),
                                   rgb.height(),
                                   TJPF_BGRX,
                                   &buffer,
                                   &size,
                                   TJSAMP_420,
                                   WebQuality,
                                   TJFLAG_PROGRESSIVE | TJFLAG_ACCURATEDCT);
    const std::unique_ptr<unsigned char, TjFree> owned(buffer);
    if (failed != 0 || buffer == nullptr) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
}

WebPictures WebPicturesOf(const QImage& upright)
{
    WebPictures result;
    const QSize web = WebSize(upright.size());
    if (!web.isValid()) {
        return result;
    }
    // Scaled to cover the web size with the picture's proportions, then the few rows and columns past the last whole
    // block cut off evenly on both sides.
    const QSize covering = ScaledToLongSide(upright.size(), WebLongSide);
    QImage scaled = covering == upright.size()
                        ? upright
                        : upright.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.size() != web) {
        scaled = scaled.copy((scaled.width() - web.width()) / 2,
                             (scaled.height() - web.height()) / 2,
                             web.width(),
                             web.height());
    }
    result.size = web;
    result.web = EncodeWebJpeg(scaled);
    result.preview =
        EncodeWebJpeg(scaled.scaled(PreviewSizeOf(web), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (result.web.isEmpty() || result.preview.isEmpty()) {
        throw RaisedError(PictureLoader::OutOfMemory,
                          ProgramName(),
                          QStringLiteral("No hay memoria suficiente para guardar la foto."));
    }
    return result;
}

WebPictures MakeWebPictures(const QString& fileName, PictureLoader& loader, const std::atomic<bool>* stop)
{
    CheckStop(stop);
    // Reduced by the decoder to no less than the web picture's long side, and turned upright afterwards.
    const ScaledJpeg::Result jpeg = ScaledJpeg::Decode(
        fileName, WebLongSide, PictureFileLoader::StreamedPixelBudget, PictureFileLoader::DefaultPixelBudget, stop);
    QImage upright;
    switch (jpeg.outcome) {
    case ScaledJpeg::Outcome::Stopped:
        Stop();
    case ScaledJpeg::Outcome::NoMemory:
        NoMemory(fileName);
    case ScaledJpeg::Outcome::Done: {
        const QImageReader header(fileName, "jpeg");
        upright = Upright(jpeg.image, header.transformation());
        upright = InSrgb(std::move(upright), jpeg.iccProfile);
        break;
    }
    default: {
        // A HEIC reduced straight from the decoder's memory, not copied at full size first.
        if (IsHeif(fileName)) {
            QImage reduced;
            const HeifPicture::Outcome outcome =
                HeifPicture::Decode(fileName, PictureFileLoader::DefaultPixelBudget, [&reduced](const QImage& view) {
                    reduced = ReducedForWeb(view);
                });
            if (outcome == HeifPicture::Outcome::Done) {
                if (reduced.isNull()) {
                    NoMemory(fileName);
                }
                upright = std::move(reduced);
                break;
            }
        }
        // Not a JPEG, or one this decoder does not take: the loader reads it or says why it cannot.
        const cDIBSection picture = loader.LoadPicture(fileName);
        CheckStop(stop);
        upright = FromLoaded(picture);
        if (upright.isNull()) {
            NoMemory(fileName);
        }
        break;
    }
    }
    CheckStop(stop);
    return WebPicturesOf(upright);
}

QByteArray TurnedJpeg(const QByteArray& jpeg, bool clockwise)
{
    const std::unique_ptr<void, TjDestroy> transformer(tjInitTransform());
    if (!transformer || jpeg.isEmpty()) {
        return {};
    }
    tjtransform transform = {};
    transform.op = clockwise ? TJXOP_ROT90 : TJXOP_ROT270;
    // Perfect: refused rather than leaving an edge unturned. Copy none: no marker of the old file survives.
    transform.options = TJXOPT_PERFECT | TJXOPT_PROGRESSIVE | TJXOPT_COPYNONE;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int failed = tjTransform(transformer.get(),
                                   reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                   static_cast<unsigned long>(jpeg.size()),
                                   1,
                                   &buffer,
                                   &size,
                                   &transform,
                                   TJFLAG_STOPONWARNING);
    const std::unique_ptr<unsigned char, TjFree> owned(buffer);
    if (failed != 0 || buffer == nullptr) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
}
