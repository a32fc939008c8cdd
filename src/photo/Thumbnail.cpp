#include "Thumbnail.h"

#include "ProgramName.h"
#include "RaisedError.h"
#include "cDIBSection.h"
#include "mIntelJPEGLibrary.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest integer of num / den, a half going to the even neighbour. The product
// that forms num is taken in 64 bits, so no picture size can overflow it.
qint64 RoundedQuotient(qint64 num, qint64 den)
{
    return static_cast<qint64>(std::nearbyint(static_cast<double>(num) / static_cast<double>(den)));
}

} // namespace

QSize ThumbnailSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return {};
    }
    // A picture thousands of times wider than high would round to no rows at all; one row is the least.
    const qint64 a = std::max<qint64>(1, RoundedQuotient(qint64(height) * ThumbnailMaxWidth, width));
    if (a < ThumbnailMaxHeight) {
        return {ThumbnailMaxWidth, static_cast<int>(a)};
    }
    const qint64 b = std::max<qint64>(1, RoundedQuotient(qint64(width) * ThumbnailMaxHeight, height));
    return {static_cast<int>(b), ThumbnailMaxHeight};
}

std::unique_ptr<cDIBSection> MakeThumbnail(const cDIBSection& picture)
{
    const QSize size = ThumbnailSize(picture.Width(), picture.Height());
    if (picture.DIBSectionBitsPtr() == nullptr || !size.isValid()) {
        throw RaisedError(5, ProgramName(), QStringLiteral("No hay ninguna imagen con la que hacer la miniatura."));
    }
    auto thumbnail = picture.Resample(size.height(), size.width());
    if (!thumbnail) {
        throw RaisedError(7, ProgramName(), QStringLiteral("No hay memoria suficiente para hacer la miniatura."));
    }
    return thumbnail;
}

void sSaveThumbnail(const cDIBSection& picture, const QString& strFileName)
{
    SaveDIBToJPEG(*MakeThumbnail(picture), strFileName, ThumbnailQuality);
}

QSize PreviewSize(QSize picture, QSize maxSize)
{
    if (maxSize.isEmpty() || (picture.width() <= maxSize.width() && picture.height() <= maxSize.height())) {
        return picture;
    }
    return picture.scaled(maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage PreviewImage(const cDIBSection& picture, QSize maxSize)
{
    if (picture.DIBSectionBitsPtr() == nullptr) {
        return {};
    }
    const QSize full(picture.Width(), picture.Height());
    const QSize fitted = PreviewSize(full, maxSize);
    if (fitted == full) {
        return picture.ToQImage();
    }
    if (full.width() < 2 || full.height() < 2) {
        // Too thin to interpolate; a picture this size is cheap to scale whole.
        return picture.ToQImage().scaled(fitted);
    }
    const auto small = picture.Resample(fitted.height(), fitted.width());
    return small ? small->ToQImage() : QImage();
}
