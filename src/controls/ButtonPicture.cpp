/*
 * Builds pictures whose kind and pixel format agree: both factories start from the empty picture
 * and fill it only for a usable image, and Load picks one of them from the decoded file.
 */
#include "ButtonPicture.h"

#include <QImageReader>
#include <QString>

ButtonPicture ButtonPicture::Bitmap(const QImage& image)
{
    ButtonPicture picture;
    if (!image.isNull()) {
        picture.m_kind = Kind::Bitmap;
        picture.m_image = image.convertToFormat(QImage::Format_RGB32);
    }
    return picture;
}

ButtonPicture ButtonPicture::Icon(const QImage& image, QPoint hotSpot)
{
    ButtonPicture picture;
    if (!image.isNull()) {
        picture.m_kind = Kind::Icon;
        picture.m_image = image.convertToFormat(QImage::Format_ARGB32);
        picture.m_hotSpot = hotSpot;
    }
    return picture;
}

std::optional<ButtonPicture> ButtonPicture::Load(const QString& path)
{
    QImageReader reader(path);
    const QByteArray format = reader.format().toLower();
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    // The format is tested as well, so an icon file decoded without alpha still becomes an icon.
    if (image.hasAlphaChannel() || format == "ico" || format == "cur") {
        return Icon(image);
    }
    return Bitmap(image);
}
