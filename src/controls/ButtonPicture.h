#pragma once

#include <QImage>
#include <QMetaType>
#include <QPoint>
#include <QSize>

#include <optional>

class QString;

// A picture as the button keeps it: a bitmap (opaque; MaskColor makes one colour see-through),
// an icon (its own alpha is its transparency; also used for pointer images) or the empty picture,
// which takes room in the layout and draws nothing. "No picture" is std::nullopt.
class ButtonPicture
{
public:
    enum class Kind
    {
        Empty,
        Bitmap,
        Icon,
    };

    // The empty picture.
    ButtonPicture() = default;

    // A bitmap of the image's pixels (alpha is dropped). A null image gives the empty picture.
    static ButtonPicture Bitmap(const QImage& image);
    // An icon; hotSpot is where a pointer made from it points (the centre when left at (-1, -1)).
    static ButtonPicture Icon(const QImage& image, QPoint hotSpot = {-1, -1});
    // Loads a picture file (or a ":/" resource): an image with an alpha channel, or an .ico or .cur
    // file, becomes an icon, any other image a bitmap. Returns nullopt when the file cannot be read.
    static std::optional<ButtonPicture> Load(const QString& path);

    Kind kind() const { return m_kind; }
    bool IsEmpty() const { return m_kind == Kind::Empty; }
    // Pixels: RGB32 for bitmaps, ARGB32 (not premultiplied) for icons, null for the empty picture.
    const QImage& image() const { return m_image; }
    // Natural size in pixels; (0, 0) for the empty picture.
    QSize NaturalSize() const { return m_image.size(); }
    QPoint HotSpot() const { return m_hotSpot; }

private:
    Kind m_kind = Kind::Empty;
    QImage m_image;
    QPoint m_hotSpot{-1, -1};
};

using OptionalPicture = std::optional<ButtonPicture>;

Q_DECLARE_METATYPE(ButtonPicture)
