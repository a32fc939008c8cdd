/*
 * Renders button faces from hand-filled FaceState values and checks where the picture and caption
 * go and which pixels result. Each Render returns an image and updates the fixture's geometry, so
 * a test copies any rectangle it needs before it renders again. The expected numbers rest on two
 * distances: content stays 4 pixels inside the face on every side, and 4 pixels separate picture
 * and caption. Caption sizes depend on the font, so they are read from geometry and the picture's
 * place is worked out from them.
 */
#include "FaceContent.h"
#include "RenderFixture.h"

#include <QFontMetrics>

namespace {

// Fractional point sizes such as 8.25 need setPointSizeF, as the integer setter cannot hold them.
QFont TestFont(double points = 8.25, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

ButtonPicture SolidIcon(int size, QRgb color)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return ButtonPicture::Icon(image);
}

// An 8 x 8 bitmap: black, with a red 4 x 4 square at (2, 2).
ButtonPicture SquareBitmap()
{
    // RGB32 has no alpha, so any see-through part of this picture must come from the mask colour.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 2; y < 6; ++y) {
        for (int x = 2; x < 6; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    return ButtonPicture::Bitmap(image);
}

} // namespace

class ButtonLayout : public RenderFixture
{
protected:
    // With the default 81 x 25 the content area is 73 x 17, the numbers used in the expectations
    // below. No picture is set, so a test that wants one adds it with its sizes.
    FaceState Captioned(const QString& caption, int style = 0, int width = 81, int height = 25)
    {
        FaceState state = Face(style, width, height);
        state.caption = caption;
        state.font = TestFont();
        return state;
    }

    // Pixels of the caption rectangle below the first line's baseline that differ from the face:
    // an underline (the test captions have no descenders).
    QList<QPoint> BelowBaseline(const QImage& image, const FaceState& state) const
    {
        // Measured for the image as paint device, so that the metrics use the resolution the text
        // was drawn with.
        const QFontMetrics metrics(state.font, &image);
        const QRect caption = geometry.caption;
        QList<QPoint> marks;
        // The baseline lies ascent pixels below the top, and the scan starts one row further down.
        // It works for captions of one line, as the text of a second line would count as marks
        // too. The geometry must still be that of the same image.
        for (int y = caption.top() + metrics.ascent() + 1; y <= caption.bottom(); ++y) {
            for (int x = caption.left(); x <= caption.right(); ++x) {
                if (PixelAt(image, x, y) != Rgb(face)) {
                    marks << QPoint(x, y);
                }
            }
        }
        return marks;
    }
};

TEST_F(ButtonLayout, IconAndCaptionAreCentredAsAPair)
{
    const ButtonPicture icon = SolidIcon(16, qRgb(0, 160, 0));
    FaceState state = Captioned(QStringLiteral("&Nuevo"));
    state.picture = &icon;
    state.pictureWidth = state.pictureHeight = state.originalWidth = state.originalHeight = 16;
    const QImage image = Render(state);

    // 4 pixels off each side of 81 x 25: 81 - 8 = 73 and 25 - 8 = 17.
    EXPECT_EQ(geometry.inner, QRect(4, 4, 73, 17));
    const QRect picture = geometry.picture;
    const QRect caption = geometry.caption;
    EXPECT_EQ(picture.size(), QSize(16, 16));
    EXPECT_EQ(picture.top(), 4); // 4 + (17 - 16) \ 2
    EXPECT_EQ(caption.left(), picture.left() + 16 + 4);
    // The pair is centred as one block, rounding down. A caption 33 wide would make it 16 + 4 + 33
    // = 53, leaving 20, so the picture would start at 4 + 10 = 14 and the caption at 34.
    // Vertically each part is centred by itself.
    EXPECT_EQ(picture.left(), 4 + (73 - (16 + 4 + caption.width())) / 2);
    EXPECT_EQ(caption.top(), 4 + (17 - caption.height()) / 2);
    EXPECT_GT(caption.width(), 20);
    // Opposite corners in the icon's colour, and face colour just to its left, show that the
    // drawing matches the rectangle reported.
    for (const QPoint corner : {picture.topLeft(), picture.bottomRight()}) {
        EXPECT_EQ(PixelAt(image, corner.x(), corner.y()), Rgb(ColorRGB(0, 160, 0)));
    }
    EXPECT_EQ(PixelAt(image, picture.left() - 1, picture.top()), Rgb(face));
}

TEST_F(ButtonLayout, AmpersandUnderlinesTheNextCharacterAndDoubledAmpersandDrawsOne)
{
    FaceState state = Captioned(QStringLiteral("&Nuevo"));
    QImage image = Render(state);
    const QList<QPoint> underline = BelowBaseline(image, state);
    ASSERT_FALSE(underline.isEmpty());
    // The underline may reach as far as the width of the N, with one pixel of tolerance.
    const int firstCharacterEnd =
        geometry.caption.left() + 1 + QFontMetrics(state.font, &image).horizontalAdvance(QLatin1Char('N'));
    for (const QPoint p : underline) {
        EXPECT_LE(p.x(), firstCharacterEnd) << "mark beyond the N at x " << p.x();
    }

    state.caption = QStringLiteral("Nuevo");
    image = Render(state);
    EXPECT_TRUE(BelowBaseline(image, state).isEmpty());

    state.caption = QStringLiteral("A&&B");
    image = Render(state);
    EXPECT_TRUE(BelowBaseline(image, state).isEmpty());
    // Kept because the next Render overwrites the geometry.
    const int doubledWidth = geometry.caption.width();
    state.caption = QStringLiteral("AB");
    Render(state);
    EXPECT_GT(doubledWidth, geometry.caption.width()) << "the ampersand takes room";
}

TEST_F(ButtonLayout, PressedMovesIconAndCaptionOnePixelDownRight)
{
    const ButtonPicture icon = SolidIcon(16, qRgb(0, 160, 0));
    FaceState state = Captioned(QStringLiteral("&Nuevo"));
    state.picture = &icon;
    state.pictureWidth = state.pictureHeight = state.originalWidth = state.originalHeight = 16;
    const QImage normal = Render(state);
    // A copy of the resting place: the pressed image is compared with it, shifted by (1, 1).
    const FaceGeometry resting = geometry;
    state.isDown = true;
    const QImage pressed = Render(state);

    const QRect moved = resting.picture.translated(1, 1);
    EXPECT_EQ(PixelAt(pressed, moved.right(), moved.bottom()), Rgb(ColorRGB(0, 160, 0)));
    // The old top-left corner must be face colour again, otherwise the icon was drawn in both
    // places or stretched.
    EXPECT_EQ(PixelAt(pressed, resting.picture.left(), resting.picture.top()), Rgb(face));
    const QRect caption = resting.caption;
    int inked = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y) {
        for (int x = caption.left(); x <= caption.right(); ++x) {
            // Every pixel of the resting caption must turn up one to the right and one down,
            // whatever the font's shapes are.
            ASSERT_EQ(PixelAt(pressed, x + 1, y + 1), PixelAt(normal, x, y)) << x << "," << y;
            // Counts the pixels that are not face colour. Without this an empty caption would
            // pass, since blank equals blank.
            inked += PixelAt(normal, x, y) != Rgb(face);
        }
    }
    EXPECT_GT(inked, 0);
}

TEST_F(ButtonLayout, CaptionAloneIsCentredAndWrapsAtWordBoundaries)
{
    FaceState state = Captioned(QStringLiteral("uno dos tres cuatro cinco seis siete"), 0, 81, 70);
    const QImage image = Render(state);
    const QRect caption = geometry.caption;
    const int lineHeight = QFontMetrics(state.font, &image).lineSpacing();
    // The face is 81 x 70 here, so the text has 73 x 62: it must wrap to stay within 73 and needs
    // at least three lines, and the wrapped block is centred as a whole.
    EXPECT_LE(caption.width(), 73);
    EXPECT_GE(caption.height(), 3 * lineHeight);
    EXPECT_EQ(caption.left(), 4 + (73 - caption.width()) / 2);
    EXPECT_EQ(caption.top(), 4 + (62 - caption.height()) / 2);

    // The same face with one short word, to show that the height above comes from wrapping and not
    // from the room available.
    FaceState single = Captioned(QStringLiteral("uno"), 0, 81, 70);
    Render(single);
    EXPECT_LT(geometry.caption.height(), 2 * lineHeight);
}

TEST_F(ButtonLayout, PictureSideFollowsPicturePosition)
{
    const ButtonPicture icon = SolidIcon(16, qRgb(0, 160, 0));
    for (int position = 0; position <= 3; ++position) {
        SCOPED_TRACE(position);
        FaceState state = Captioned(QStringLiteral("Hola"), 0, 120, 70);
        state.picture = &icon;
        state.pictureWidth = state.pictureHeight = 16;
        state.picturePosition = position;
        Render(state);
        const QRect p = geometry.picture;
        const QRect c = geometry.caption;
        // The content area of a 120 x 70 face: 120 - 8 and 70 - 8.
        const int iw = 112;
        const int ih = 62;
        // Whichever part comes first, picture or caption, starts where the centred pair starts,
        // and the other follows after its size plus 4. With the picture above a caption 14 high,
        // the pair takes 34 of 62, so the picture is at 4 + 14 = 18 and the caption at 38.
        switch (position) {
        case 0: // above
            EXPECT_EQ(p.top(), 4 + (ih - (16 + 4 + c.height())) / 2);
            EXPECT_EQ(c.top(), p.top() + 16 + 4);
            EXPECT_EQ(p.left(), 4 + (iw - 16) / 2);
            break;
        case 1: // left
            EXPECT_EQ(c.left(), p.left() + 16 + 4);
            EXPECT_EQ(p.left(), 4 + (iw - (16 + 4 + c.width())) / 2);
            break;
        case 2: // right
            EXPECT_EQ(p.left(), c.left() + c.width() + 4);
            EXPECT_EQ(c.left(), 4 + (iw - (16 + 4 + c.width())) / 2);
            break;
        case 3: // below
            EXPECT_EQ(p.top(), c.top() + c.height() + 4);
            EXPECT_EQ(c.top(), 4 + (ih - (16 + 4 + c.height())) / 2);
            break;
        }
    }
}

TEST_F(ButtonLayout, OtherPicturePositionKeepsTheLastPictureRectangle)
{
    const ButtonPicture icon = SolidIcon(16, qRgb(0, 160, 0));
    FaceState state = Captioned(QStringLiteral("Hola"));
    state.picture = &icon;
    state.picturePosition = 7;
    // A recognisable rectangle put in beforehand: with a position outside 0 to 3, Render must
    // leave it untouched and centre the caption as if it were alone.
    geometry.picture = QRect(1, 2, 3, 4);
    Render(state);
    EXPECT_EQ(geometry.picture, QRect(1, 2, 3, 4));
    EXPECT_EQ(geometry.caption.left(), 4 + (73 - geometry.caption.width()) / 2);
}

TEST_F(ButtonLayout, EmptyPictureTakesRoomAndDrawsNothing)
{
    const ButtonPicture empty;
    FaceState state = Captioned(QStringLiteral("Hola"));
    state.picture = &empty;
    const QImage image = Render(state);
    // No picture size is set in this test, and the layout reserves 32 pixels plus the gap even
    // though there is nothing to draw.
    EXPECT_EQ(geometry.caption.left(), geometry.picture.left() + 32 + 4);
    EXPECT_EQ(PixelAt(image, geometry.picture.left() + 5, 12), Rgb(face));
}

TEST_F(ButtonLayout, PictureWithoutCaptionIsCentred)
{
    const ButtonPicture icon = SolidIcon(16, qRgb(0, 160, 0));
    FaceState state = Face(0, 80, 40);
    state.picture = &icon;
    state.pictureWidth = state.pictureHeight = 16;
    Render(state);
    // The content area is 72 x 32, so the picture lands at (32, 12).
    EXPECT_EQ(geometry.picture, QRect(4 + (72 - 16) / 2, 4 + (32 - 16) / 2, 16, 16));
}

TEST_F(ButtonLayout, BitmapMaskColourLetsTheFaceShowThrough)
{
    const ButtonPicture bitmap = SquareBitmap();
    FaceState state = Face(0);
    state.picture = &bitmap;
    state.pictureWidth = state.pictureHeight = state.originalWidth = state.originalHeight = 8;
    QImage image = Render(state);
    const QPoint at = geometry.picture.topLeft();
    // Halves are rounded down: 65 / 2 gives 32 and 9 / 2 gives 4, so the picture is at (36, 8).
    EXPECT_EQ(at, QPoint(4 + (73 - 8) / 2, 4 + (17 - 8) / 2));
    EXPECT_EQ(PixelAt(image, at.x(), at.y()), Rgb(face)); // black is MaskColor 0
    EXPECT_EQ(PixelAt(image, at.x() + 2, at.y() + 2), Rgb(ColorRGB(255, 0, 0)));

    // With red as the mask the roles swap: the square shows the face and the black around it is
    // drawn.
    state.maskColor = ColorRGB(255, 0, 0);
    image = Render(state);
    EXPECT_EQ(PixelAt(image, at.x(), at.y()), Rgb(0));
    EXPECT_EQ(PixelAt(image, at.x() + 2, at.y() + 2), Rgb(face));

    // Drawn at 16 x 16 from its 8 x 8 natural size, each pixel doubles.
    state.maskColor = 0;
    state.pictureWidth = state.pictureHeight = 16;
    image = Render(state);
    // Read again because the larger picture is centred anew, now at (32, 4).
    const QPoint big = geometry.picture.topLeft();
    // Halving a drawn position gives the source pixel: 3 comes from 1 and 12 from 6, both masked
    // black, while 4 and 11 come from 2 and 5, the first and last red ones.
    EXPECT_EQ(PixelAt(image, big.x() + 3, big.y() + 3), Rgb(face));
    EXPECT_EQ(PixelAt(image, big.x() + 4, big.y() + 4), Rgb(ColorRGB(255, 0, 0)));
    EXPECT_EQ(PixelAt(image, big.x() + 11, big.y() + 11), Rgb(ColorRGB(255, 0, 0)));
    EXPECT_EQ(PixelAt(image, big.x() + 12, big.y() + 12), Rgb(face));
}

TEST_F(ButtonLayout, FlatStyleLiftsTheBitmapWhileHoveredAndLeavesAShadow)
{
    const ButtonPicture bitmap = SquareBitmap();
    FaceState state = Face(2);
    state.picture = &bitmap;
    state.pictureWidth = state.pictureHeight = state.originalWidth = state.originalHeight = 8;
    state.isOver = true;
    const QImage hovered = Render(state);
    // The reported rectangle is the resting place, even while the picture is drawn 3 pixels up and
    // to the left of it.
    const QPoint rest = geometry.picture.topLeft();
    const ColorValue tint = ColorRGB(181, 190, 214);
    // The red square (2..5) moves to -1..2; its shadow stays at 2..5.
    EXPECT_EQ(PixelAt(hovered, rest.x() - 1, rest.y() - 1), Rgb(ColorRGB(255, 0, 0)));
    // (5, 5) is the far corner of the shadow, which the lifted square does not cover; (6, 6) is
    // already past it and shows the hover tint.
    EXPECT_EQ(PixelAt(hovered, rest.x() + 5, rest.y() + 5), Rgb(ColorRGB(146, 146, 146)));
    EXPECT_EQ(PixelAt(hovered, rest.x() + 6, rest.y() + 6), Rgb(tint));

    // isOver stays set, so this is a press under the pointer. The picture drops back exactly to
    // its resting place, without the one pixel shift that style 0 adds, and red at (5, 5) shows
    // that the shadow is gone.
    state.isDown = true;
    const QImage pressed = Render(state);
    EXPECT_EQ(PixelAt(pressed, rest.x() + 2, rest.y() + 2), Rgb(ColorRGB(255, 0, 0)));
    EXPECT_EQ(PixelAt(pressed, rest.x() + 5, rest.y() + 5), Rgb(ColorRGB(255, 0, 0)));
    EXPECT_EQ(PixelAt(pressed, rest.x() + 1, rest.y() + 1), Rgb(ColorRGB(166, 175, 214)));
}

TEST_F(ButtonLayout, DisabledButtonIsEmbossed)
{
    // A transparent margin of 2 pixels around the square gives the shifted light copy room to
    // show, and proves that the silhouette follows the alpha and not the whole 8 x 8.
    QImage framed(8, 8, QImage::Format_ARGB32);
    framed.fill(Qt::transparent);
    for (int y = 2; y < 6; ++y) {
        for (int x = 2; x < 6; ++x) {
            framed.setPixel(x, y, qRgb(0, 160, 0));
        }
    }
    const ButtonPicture icon = ButtonPicture::Icon(framed);
    FaceState state = Captioned(QStringLiteral("HH"), 0, 120, 60);
    // Large and bold, so that the strokes are thick enough to hold pixels of pure colour that can
    // be counted.
    state.font = TestFont(24, true);
    state.picture = &icon;
    state.pictureWidth = state.pictureHeight = state.originalWidth = state.originalHeight = 8;
    state.enabled = false;
    const QImage image = Render(state);

    // The icon's silhouette in button shadow, its light copy showing one pixel down-right.
    const QPoint p = geometry.picture.topLeft();
    // The silhouette covers 2 to 5 and lies over the light copy at 3 to 6, which therefore shows
    // only in row and column 6. (6, 6) is light, but (6, 2) is still face colour, as the copy
    // starts at row 3.
    EXPECT_EQ(PixelAt(image, p.x() + 2, p.y() + 2), Rgb(shadow));
    EXPECT_EQ(PixelAt(image, p.x() + 5, p.y() + 5), Rgb(shadow));
    EXPECT_EQ(PixelAt(image, p.x() + 6, p.y() + 6), Rgb(light));
    EXPECT_EQ(PixelAt(image, p.x() + 6, p.y() + 2), Rgb(face));
    EXPECT_EQ(PixelAt(image, p.x() + 1, p.y() + 1), Rgb(face));

    // The caption in the same two colours, never in ForeColor.
    int shadowPixels = 0;
    int lightPixels = 0;
    // One pixel wider and taller, to take in the light copy of the text.
    const QRect c = geometry.caption.adjusted(0, 0, 1, 1);
    for (int y = c.top(); y <= c.bottom(); ++y) {
        for (int x = c.left(); x <= c.right(); ++x) {
            const std::string pixel = PixelAt(image, x, y);
            shadowPixels += pixel == Rgb(shadow);
            lightPixels += pixel == Rgb(light);
            ASSERT_NE(pixel, Rgb(0)) << x << "," << y;
        }
    }
    // Lower limits only, as the exact counts depend on how the font is drawn.
    EXPECT_GT(shadowPixels, 10);
    EXPECT_GT(lightPixels, 5);
}

using ButtonLayout_error = ButtonLayout;

// Runs on the same fixture under a suite name of its own, set by the alias above.
TEST_F(ButtonLayout_error, AbsurdPictureSizesDrawNothingAndLeaveTheCaption)
{
    const ButtonPicture bitmap = SquareBitmap();
    // The largest and smallest int are where adding a gap or halving a difference could overflow.
    // Height -5 and a natural width just as extreme go with them.
    for (const int extreme : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(extreme);
        FaceState state = Captioned(QStringLiteral("Hola"));
        state.picture = &bitmap;
        state.pictureWidth = extreme;
        state.pictureHeight = -5;
        state.originalWidth = extreme;
        state.originalHeight = 8;
        const QImage image = Render(state);
        // A point left of the content area, which a picture drawn at a huge width could cover. The
        // caption must still get a width of its own.
        EXPECT_EQ(PixelAt(image, 2, 12), Rgb(face));
        EXPECT_GT(geometry.caption.width(), 0);
    }
}
