/*
 * Renders button faces into images and compares chosen pixels with colours worked out beforehand,
 * style by style and state by state. A test takes a FaceState from Face, changes the fields it is
 * about, passes it to Render and reads the result with PixelAt, while the expected colour goes
 * through Rgb to get the same form. Unless a test asks for another size the face is 81 x 25, so
 * the last column is 80 and the last row 24. Most expectations are offsets from the palette
 * colours the fixture supplies, so a change in a line's amount or position shows up as a mismatch
 * at a known pixel.
 */
#include "RenderFixture.h"

#include <QRegion>

namespace {

// Feeds each result into the next step, so 3 times gives step(step(step(color))) and 0 returns the
// colour unchanged. Applying the steps one by one keeps any limiting or rounding inside a step,
// which a single step of three times the amount could miss.
ColorValue Repeat(ColorValue color, int times, const std::function<ColorValue(ColorValue)>& step)
{
    for (int i = 0; i < times; ++i) {
        color = step(color);
    }
    return color;
}

} // namespace

class ButtonDrawing : public RenderFixture
{
protected:
    // Checks the one-pixel 3D border of an 81 x 25 face: top row and left column in topLeft, the
    // rest of the right column and bottom row in bottomRight.
    void ExpectBorder(const QImage& image, ColorValue topLeft, ColorValue bottomRight)
    {
        // The corners (80, 0) and (0, 24) belong to the topLeft colour: this loop and the next run
        // the full length, and the two after them start at 1 to leave those corners out. An ASSERT
        // that fails here leaves only this helper, so the calling test goes on with its remaining
        // checks.
        for (int x = 0; x < 81; ++x) {
            ASSERT_EQ(PixelAt(image, x, 0), Rgb(topLeft)) << "top row, x " << x;
        }
        for (int y = 0; y < 25; ++y) {
            ASSERT_EQ(PixelAt(image, 0, y), Rgb(topLeft)) << "left column, y " << y;
        }
        for (int y = 1; y < 25; ++y) {
            ASSERT_EQ(PixelAt(image, 80, y), Rgb(bottomRight)) << "right column, y " << y;
        }
        for (int x = 1; x < 81; ++x) {
            ASSERT_EQ(PixelAt(image, x, 24), Rgb(bottomRight)) << "bottom row, x " << x;
        }
    }
};

TEST_F(ButtonDrawing, StandardStyleBorderInEveryState)
{
    struct Case
    {
        const char* name;
        bool down;
        bool focus;
        bool pressedColours;
        bool secondShadowLine;
    };
    // Being pressed wins over focus: the last row expects the swapped border colours and no second
    // shadow line, although focus is set.
    const Case cases[] = {
        {"normal", false, false, false, false},
        {"pressed", true, false, true, false},
        {"focused", false, true, false, true},
        {"pressed while focused", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceState state = Face(0);
        state.isDown = c.down;
        state.hasFocus = c.focus;
        const QImage image = Render(state);
        ExpectBorder(image, c.pressedColours ? shadow : light, c.pressedColours ? light : shadow);
        // The focus frame adds a shadow line at column 79 and row 23 (W - 2, H - 2).
        const ColorValue inner = c.secondShadowLine ? shadow : face;
        // The loops stay between the outer border lines, so column 79 is read for rows 1 to 23 and
        // row 23 for columns 1 to 79. Without the focus frame both must still have the plain face
        // colour.
        for (int y = 1; y < 24; ++y) {
            ASSERT_EQ(PixelAt(image, 79, y), Rgb(inner)) << "column 79, y " << y;
        }
        for (int x = 1; x < 80; ++x) {
            ASSERT_EQ(PixelAt(image, x, 23), Rgb(inner)) << "row 23, x " << x;
        }
        EXPECT_EQ(PixelAt(image, 40, 12), Rgb(face));
    }
}

TEST_F(ButtonDrawing, FocusMarkIsADottedInvertedOutline)
{
    FaceState state = Face(0);
    state.hasFocus = true;
    const QImage image = Render(state);
    // Flipping the 24 colour bits gives the complement of each channel, the colour an inverting
    // pen leaves on the face.
    const ColorValue inverted = face ^ 0xFFFFFF;
    // Along the top edge of the focus rectangle (4, 4, 77, 21) the pixels alternate.
    for (int x = 4; x < 76; ++x) {
        // Each pixel must be one of the two colours and differ from its right neighbour, which
        // proves the alternation without fixing which colour comes first. The loop stops at 75
        // because x + 1 then reads 76, the last column of the rectangle.
        const std::string here = PixelAt(image, x, 4);
        ASSERT_TRUE(here == Rgb(face) || here == Rgb(inverted)) << x;
        ASSERT_NE(here, PixelAt(image, x + 1, 4)) << x;
    }
    // Rows 3 and 5 at the middle stay plain, so the outline is one pixel thick.
    EXPECT_EQ(PixelAt(image, 40, 3), Rgb(face));
    EXPECT_EQ(PixelAt(image, 40, 5), Rgb(face));

    state.showFocusRect = false;
    const QImage without = Render(state);
    for (int x = 4; x < 77; ++x) {
        ASSERT_EQ(PixelAt(without, x, 4), Rgb(face)) << x;
    }
}

TEST_F(ButtonDrawing, HoverRaisedAndBorderlessStyles)
{
    struct Case
    {
        const char* name;
        int style;
        bool over;
        bool down;
        bool isDefault;
        ColorValue topLeft;     // pixel (0, 0)
        ColorValue bottomRight; // pixel (80, 24)
        ColorValue column79;    // pixel (79, 12)
    };
    const ColorValue f = face;
    const ColorValue s = shadow;
    const ColorValue l = light;
    // The three sampled pixels tell the looks apart: raised gives light and shadow at the corners,
    // sunken swaps them, and the default frame is recognised by shadow at column 79 with the far
    // corner left in the face colour. Style 4 shows none of these, even when pressed as the
    // default button.
    const Case cases[] = {
        {"style 1 at rest: flat", 1, false, false, false, f, f, f},
        {"style 1 hovered: raised", 1, true, false, false, l, s, f},
        {"style 1 pressed: sunken", 1, true, true, false, s, l, f},
        {"style 1 default button: frame only", 1, false, false, true, l, f, s},
        {"style 4 hovered", 4, true, false, false, f, f, f},
        {"style 4 pressed default button", 4, true, true, true, f, f, f},
        {"out-of-range style draws as style 1", 9, true, false, false, l, s, f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceState state = Face(c.style);
        state.isOver = c.over;
        state.isDown = c.down;
        state.displayAsDefault = c.isDefault;
        const QImage image = Render(state);
        EXPECT_EQ(PixelAt(image, 0, 0), Rgb(c.topLeft));
        EXPECT_EQ(PixelAt(image, 80, 24), Rgb(c.bottomRight));
        EXPECT_EQ(PixelAt(image, 79, 12), Rgb(c.column79));
    }
}

TEST_F(ButtonDrawing, FlatStyleTintsFromTheHighlightColour)
{
    const ColorValue hoverTint = ColorRGB(181, 190, 214);
    const ColorValue pressedTint = ColorRGB(166, 175, 214);
    const ColorValue black = colors.Plain(SysColor::ButtonText);
    struct Case
    {
        const char* name;
        bool over;
        bool down;
        bool borderAlways;
        bool defaultColours;
        ColorValue fill;
        ColorValue border;
    };
    // The black border follows the mouse or xpShowBorderAlways, not the press: pressed with the
    // mouse away, the border pixel takes the fill's tint. With xpDefaultColors off, the fills come
    // from two palette colours instead of the fixed tints.
    const Case cases[] = {
        {"at rest", false, false, false, true, face, face},
        {"hovered", true, false, false, true, hoverTint, black},
        {"pressed", true, true, false, true, pressedTint, black},
        {"pressed, mouse away", false, true, false, true, pressedTint, pressedTint},
        {"border always", false, false, true, true, face, black},
        {"own hover colour", true, false, false, false, colors.Plain(SysColor::Light3D), black},
        {"own pressed colour", true, true, false, false, colors.Plain(SysColor::ButtonHighlight), black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceState state = Face(2);
        state.isOver = c.over;
        state.isDown = c.down;
        state.xpShowBorderAlways = c.borderAlways;
        state.xpDefaultColors = c.defaultColours;
        const QImage image = Render(state);
        EXPECT_EQ(PixelAt(image, 40, 12), Rgb(c.fill));
        // Pixel (1, 1) lies just inside the corner, so the fill must reach right up to a border
        // one pixel wide.
        EXPECT_EQ(PixelAt(image, 1, 1), Rgb(c.fill));
        EXPECT_EQ(PixelAt(image, 0, 12), Rgb(c.border));
        EXPECT_EQ(PixelAt(image, 80, 24), Rgb(c.border));
    }
}

TEST_F(ButtonDrawing, RoundedStyleNormalFace)
{
    const QImage image = Render(Face(3));
    // The base for the offsets below is the face lightened by 48, not the face itself.
    const ColorValue f = ShiftColor(face, 48);
    // Gradient: row i darkened by i (H = 25); rows 1, 2, 22 and 23 carry lines.
    for (int row = 3; row <= 21; ++row) {
        ASSERT_EQ(PixelAt(image, 40, row), Rgb(ShiftColor(f, -row))) << "row " << row;
    }
    // Outline and the four pixels diagonally inside the corners in dark shadow.
    for (const QPoint p : {QPoint(40, 0),
                           QPoint(0, 12),
                           QPoint(80, 12),
                           QPoint(40, 24),
                           QPoint(1, 1),
                           QPoint(1, 23),
                           QPoint(79, 1),
                           QPoint(79, 23)}) {
        EXPECT_EQ(PixelAt(image, p.x(), p.y()), Rgb(darkShadow)) << p.x() << "," << p.y();
    }
    struct Line
    {
        QPoint at;
        int amount;
    };
    // Amounts are relative to the base f, not to the gradient under the line. Row 23, for example,
    // must be f - 48 and not f - 23 - 48. The bottom and right edges are darkened in two lines,
    // the top is lightened in two, and the left is darkened only slightly.
    const Line lines[] = {
        {{40, 23}, -48},
        {{40, 22}, -32},
        {{79, 12}, -36},
        {{78, 12}, -24},
        {{40, 1}, 16},
        {{40, 2}, 10},
        {{1, 12}, -5},
        {{2, 12}, -10},
    };
    for (const Line& line : lines) {
        EXPECT_EQ(PixelAt(image, line.at.x(), line.at.y()), Rgb(ShiftColor(f, line.amount)))
            << line.at.x() << "," << line.at.y();
    }
}

TEST_F(ButtonDrawing, RoundedStyleGradientRoundsHalfStepsToEven)
{
    // With H = 30 the step of row i is -(25 / 30) * i: rows 3 and 15 fall on -2.5 and -12.5.
    const QImage image = Render(Face(3, 81, 30));
    const ColorValue f = ShiftColor(face, 48);
    // Row 3 gives -2.5, expected as -2; row 9 gives -7.5, expected as -8; row 15 gives -12.5,
    // expected as -12. Rounding halves away from zero would fail at rows 3 and 15, and cutting off
    // the fraction would fail at row 9. Row 16, at about -13.3, is an ordinary case.
    EXPECT_EQ(PixelAt(image, 40, 3), Rgb(ShiftColor(f, -2)));
    EXPECT_EQ(PixelAt(image, 40, 9), Rgb(ShiftColor(f, -8)));
    EXPECT_EQ(PixelAt(image, 40, 15), Rgb(ShiftColor(f, -12)));
    EXPECT_EQ(PixelAt(image, 40, 16), Rgb(ShiftColor(f, -13)));
}

TEST_F(ButtonDrawing, RoundedStyleRings)
{
    const ColorValue focusRing = ColorRGB(140, 170, 230);
    const ColorValue hoverRing = ColorRGB(225, 153, 71);
    struct Case
    {
        const char* name;
        bool focus;
        bool over;
        bool defaultColours;
        ColorValue ring;
    };
    // Hover takes precedence over focus, for the ring and for the lines derived from it. With
    // xpDefaultColors off, each ring takes a palette colour in place of its fixed one.
    const Case cases[] = {
        {"focused", true, false, true, focusRing},
        {"hovered", false, true, true, hoverRing},
        {"hovered while focused: hover ring on top", true, true, true, hoverRing},
        {"focused, own colours", true, false, false, colors.Plain(SysColor::ButtonHighlight)},
        {"hovered, own colours", false, true, false, colors.Plain(SysColor::Light3D)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceState state = Face(3);
        state.hasFocus = c.focus;
        state.isOver = c.over;
        state.xpDefaultColors = c.defaultColours;
        const QImage image = Render(state);
        EXPECT_EQ(PixelAt(image, 1, 12), Rgb(c.ring));
        EXPECT_EQ(PixelAt(image, 40, 22), Rgb(c.ring)); // bottom edge of the ring rectangle (row H - 3)
        // The lines on rows 1 and 23 are shifted from the ring colour, with stronger amounts for
        // hover than for focus. When both are set, c.over selects the hover amounts, matching the
        // ring on top.
        const int top = c.over ? 90 : 65;
        const int bottom = c.over ? -40 : -33;
        EXPECT_EQ(PixelAt(image, 40, 1), Rgb(ShiftColor(c.ring, top)));
        EXPECT_EQ(PixelAt(image, 40, 23), Rgb(ShiftColor(c.ring, bottom)));
        // The dark pixel inside the corner survives the ring, so the rounded outline stays closed.
        EXPECT_EQ(PixelAt(image, 1, 1), Rgb(darkShadow));
    }
}

TEST_F(ButtonDrawing, RoundedStylePressedFace)
{
    FaceState state = Face(3);
    state.isDown = true;
    state.hasFocus = true;
    state.isOver = true;
    const QImage image = Render(state);
    // Pressed colours start 32 below the normal base, so the face is face + 48 - 32 before the
    // gradient.
    const ColorValue g = ShiftColor(ShiftColor(face, 48), -32);
    // Gradient from the bottom up: row 12 is i = 13 from the bottom, -(15 / 25) * 13 = -7.8.
    EXPECT_EQ(PixelAt(image, 40, 12), Rgb(ShiftColor(g, -8)));
    // Row 3 is i = 22 from the bottom: -(15 / 25) * 22 = -13.2, rounded to -13.
    EXPECT_EQ(PixelAt(image, 40, 3), Rgb(ShiftColor(g, -13)));
    // The edge lines trade sides compared with the normal face: the top is now darkened and the
    // bottom lightened by 16.
    EXPECT_EQ(PixelAt(image, 40, 1), Rgb(ShiftColor(g, -32)));
    EXPECT_EQ(PixelAt(image, 40, 23), Rgb(ShiftColor(g, 16)));
    // No ring while pressed, focused and hovered though it is.
    EXPECT_EQ(PixelAt(image, 1, 12), Rgb(ShiftColor(g, -32)));
    EXPECT_EQ(PixelAt(image, 79, 12), Rgb(ShiftColor(g, 5)));
    EXPECT_EQ(PixelAt(image, 1, 1), Rgb(darkShadow));
}

TEST_F(ButtonDrawing, RoundedStyleDisabledIsFlatWithoutRings)
{
    FaceState state = Face(3);
    state.enabled = false;
    state.hasFocus = true;
    state.isOver = true;
    const QImage image = Render(state);
    const ColorValue e = ShiftColor(face, 48);
    // Rows 12 and 3 and column 1 expect the same shift of -24, which rules out a gradient, an edge
    // line and a ring at once, although focus and hover are both set.
    EXPECT_EQ(PixelAt(image, 40, 12), Rgb(ShiftColor(e, -24)));
    EXPECT_EQ(PixelAt(image, 1, 12), Rgb(ShiftColor(e, -24)));
    EXPECT_EQ(PixelAt(image, 40, 3), Rgb(ShiftColor(e, -24)));
    EXPECT_EQ(PixelAt(image, 0, 12), Rgb(ShiftColor(e, -84)));
    EXPECT_EQ(PixelAt(image, 40, 24), Rgb(ShiftColor(e, -84)));
    // The pixel inside the corner has an amount of its own, a little lighter than the outline's
    // -84.
    EXPECT_EQ(PixelAt(image, 79, 23), Rgb(ShiftColor(e, -72)));
}

TEST_F(ButtonDrawing, RoundedShapeLeavesOutThreePixelsAtEachCorner)
{
    // Asks the region directly, without rendering: contains takes pixel coordinates, so the far
    // corner of the shape's box is (80, 24).
    const QRegion shape = ButtonRenderer::XPShape(81, 25);
    const QPoint cut[] = {
        {0, 0}, {1, 0}, {0, 1}, {79, 0}, {80, 0}, {80, 1}, {0, 24}, {1, 24}, {0, 23}, {79, 24}, {80, 24}, {80, 23}};
    for (const QPoint p : cut) {
        EXPECT_FALSE(shape.contains(p)) << p.x() << "," << p.y();
    }
    // These are the nearest kept neighbours of the cut pixels, including diagonal ones such as (1,
    // 1), so a cut that is one pixel too large fails here.
    for (const QPoint p : {QPoint(2, 0),
                           QPoint(0, 2),
                           QPoint(1, 1),
                           QPoint(78, 0),
                           QPoint(79, 1),
                           QPoint(80, 2),
                           QPoint(1, 23),
                           QPoint(79, 23),
                           QPoint(40, 12)}) {
        EXPECT_TRUE(shape.contains(p)) << p.x() << "," << p.y();
    }
    // The rectangles of a QRegion do not overlap, so their areas add up to its pixel count: 2025 -
    // 12 = 2013. The total catches pixels missing elsewhere, which the point checks would not see.
    int area = 0;
    for (const QRect& rect : shape) {
        area += rect.width() * rect.height();
    }
    EXPECT_EQ(area, 81 * 25 - 12);
}

TEST_F(ButtonDrawing, GradedBevelDrawsBevelPlusOneRings)
{
    FaceState state = Face(0);
    // A bevel of 2 gives three rings. The ring at inset k has had 3 - k steps applied, so column
    // 80 is darkened by 8 three times, column 79 twice and column 78 once, and column 77 is
    // untouched.
    state.bevel = 2;
    state.bevelDepth = 8;
    const auto darker = [](ColorValue c) { return ShiftColor(c, -8); };
    const auto lighter = [](ColorValue c) { return LightenColor(c, 8); };

    const QImage raised = Render(state);
    // Rings at insets 0, 1 and 2 on the right, the outermost darkest; top lines, outermost lightest.
    EXPECT_EQ(PixelAt(raised, 80, 12), Rgb(Repeat(face, 3, darker)));
    EXPECT_EQ(PixelAt(raised, 79, 12), Rgb(Repeat(face, 2, darker)));
    EXPECT_EQ(PixelAt(raised, 78, 12), Rgb(Repeat(face, 1, darker)));
    EXPECT_EQ(PixelAt(raised, 77, 12), Rgb(face));
    EXPECT_EQ(PixelAt(raised, 40, 0), Rgb(Repeat(face, 3, lighter)));
    EXPECT_EQ(PixelAt(raised, 40, 2), Rgb(Repeat(face, 1, lighter)));
    EXPECT_EQ(PixelAt(raised, 40, 3), Rgb(face));

    // Pressing swaps the two directions: the right side is lightened and the top and left are
    // darkened, with the same number of steps for each inset.
    state.isDown = true;
    const QImage sunken = Render(state);
    EXPECT_EQ(PixelAt(sunken, 80, 12), Rgb(Repeat(face, 3, lighter)));
    EXPECT_EQ(PixelAt(sunken, 78, 12), Rgb(Repeat(face, 1, lighter)));
    EXPECT_EQ(PixelAt(sunken, 40, 0), Rgb(Repeat(face, 3, darker)));
    EXPECT_EQ(PixelAt(sunken, 2, 12), Rgb(Repeat(face, 1, darker)));

    // The default frame is the raised bevel with a depth 3 greater.
    state.isDown = false;
    // The depth becomes 8 + 3 = 11 per step, still with three steps at the outermost ring. isDown
    // is cleared first because the same state was used for the sunken image.
    state.displayAsDefault = true;
    const QImage framed = Render(state);
    EXPECT_EQ(PixelAt(framed, 80, 12), Rgb(Repeat(face, 3, [](ColorValue c) { return ShiftColor(c, -11); })));
}

TEST_F(ButtonDrawing, DesignTimeShowsNoHoverLook)
{
    FaceState rounded = Face(3);
    rounded.userMode = false;
    rounded.isOver = true;
    // Column 1 keeps the normal face's left line, base - 5, where a hovered face in user mode
    // would show the ring.
    EXPECT_EQ(PixelAt(Render(rounded), 1, 12), Rgb(ShiftColor(ShiftColor(face, 48), -5)));

    FaceState flat = Face(2);
    flat.userMode = false;
    flat.xpShowBorderAlways = true;
    // With userMode off even xpShowBorderAlways draws no border: the edge pixel has the face
    // colour instead of black.
    EXPECT_EQ(PixelAt(Render(flat), 0, 12), Rgb(face));

    FaceState standard = Face(0);
    standard.userMode = false;
    standard.isDown = true;
    // The left column stays light, as on a raised button, although isDown is set.
    EXPECT_EQ(PixelAt(Render(standard), 0, 12), Rgb(light));
}

TEST_F(ButtonDrawing, TransparentBackgroundShowsTheContainersPicture)
{
    QImage picture(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Each pixel stores its own coordinates as red and green, so a rendered colour tells
            // which picture pixel was copied. Both values fit in a byte, as x stays below 200 and
            // y below 100.
            picture.setPixel(x, y, qRgb(x, y, 77));
        }
    }
    FaceState state = Face(0);
    state.transparentBG = true;
    state.containerPicture = picture;
    // Face pixel (x, y) shows picture pixel (150 + x, 20 + y): (40, 12) reads (190, 32), and
    // column 49 reads 199, the picture's last column.
    state.position = QPoint(150, 20);
    const QImage image = Render(state);
    EXPECT_EQ(PixelAt(image, 40, 12), Rgb(ColorRGB(190, 32, 77)));
    EXPECT_EQ(PixelAt(image, 49, 12), Rgb(ColorRGB(199, 32, 77)));
    EXPECT_EQ(PixelAt(image, 50, 12), Rgb(face)); // beyond the picture's right edge
    EXPECT_EQ(PixelAt(image, 0, 12), Rgb(light)); // the border is drawn over it

    FaceState flat = state;
    flat.buttonStyle = 2;
    EXPECT_EQ(PixelAt(Render(flat), 40, 12), Rgb(ColorRGB(190, 32, 77)));
    flat.isOver = true; // the tint replaces the copied picture
    EXPECT_EQ(PixelAt(Render(flat), 40, 12), Rgb(ColorRGB(181, 190, 214)));

    FaceState noPicture = Face(0);
    // With no picture assigned, asking for transparency falls back to the plain face fill.
    noPicture.transparentBG = true;
    EXPECT_EQ(PixelAt(Render(noPicture), 40, 12), Rgb(face));
}

using ButtonDrawing_error = ButtonDrawing;

TEST_F(ButtonDrawing_error, HugeBevelSaturatesItsColours)
{
    // 32768 rings and edge lines, nearly all beyond the face: the ring colour ends near black (blue
    // stops moving below 24), the edge lines (which sweep back across the face from far-off
    // insets) white.
    FaceState state = Face(0);
    // By the bevel plus one rule this gives 32768 rings on a face only 25 rows high, so insets run
    // far past the opposite edges and the drawing has to cope with coordinates outside the image.
    state.bevel = 32767;
    state.bevelDepth = 8;
    const QImage image = Render(state);
    EXPECT_EQ(PixelAt(image, 10, 24), Rgb(ColorRGB(0, 0, 23)));
    EXPECT_EQ(PixelAt(image, 40, 0), Rgb(ColorRGB(255, 255, 255)));
    EXPECT_EQ(PixelAt(image, 40, 12), Rgb(ColorRGB(255, 255, 255)));
}
