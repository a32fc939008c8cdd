/*
 * Paints a button's face into an image from a FaceState. Refresh runs the layers in a fixed order:
 * background, border, picture, focus rectangle, caption, each covering what lies below it. The
 * numeric button style selects the path: style 2 is a tinted flat face, style 3 is painted whole
 * by DrawXPFace, style 4 gets no border, and the others get raised or sunken edges. The surface
 * colour belongs to the caller and is carried from one refresh to the next; within the drawing
 * steps, only the style 2 background changes it.
 */
#include "ButtonRenderer.h"

#include "FaceCanvas.h"
#include "FaceContent.h"
#include "FaceState.h"
#include "SystemColors.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kHighlightIndex = 13;
constexpr ColorValue kFocusRing = ColorRGB(140, 170, 230);
constexpr ColorValue kHoverRing = ColorRGB(225, 153, 71);

struct Line
{
    // Passed to ShiftColor together with the base colour of the whole list; negative amounts
    // darken and positive ones lighten.
    int amount;
    int x1, y1, x2, y2;
};

// Gradient step of row i: -(span / H) * i, the quotient in single precision, rounded half to even.
int GradientStep(int span, int height, int row)
{
    // With span 15 and height 30 the quotient is 0.5: row 1 gives -0.5, which rounds to 0, and row
    // 3 gives -1.5, which rounds to -2. Another precision or rounding rule would move some bands
    // by a row. The height must not be 0.
    const float perRow = float(span) / float(height);
    return int(std::nearbyint(-perRow * float(row)));
}

void DrawLines(FaceCanvas& canvas, ColorValue base, std::initializer_list<Line> lines)
{
    for (const Line& line : lines) {
        canvas.DrawLine(line.x1, line.y1, line.x2, line.y2, ShiftColor(base, line.amount));
    }
}

} // namespace

ButtonRenderer::ButtonRenderer(const SystemColors& colors)
    : m_colors(colors)
{}

ColorValue ButtonRenderer::HoverTint(ColorValue highlight)
{
    // Each channel is raised and capped at 255: a highlight of (51, 153, 255) becomes (222, 255,
    // 255).
    const ColorParts parts = SplitRGB(highlight);
    return ColorRGB(std::min(int(parts.red) + 171, 255),
                    std::min(int(parts.green) + 154, 255),
                    std::min(int(parts.blue) + 108, 255));
}

ColorValue ButtonRenderer::PressedTint(ColorValue highlight)
{
    // Adds less red and green than HoverTint, so the pressed face is a little darker: (51, 153,
    // 255) becomes (207, 255, 255).
    const ColorParts parts = SplitRGB(highlight);
    return ColorRGB(std::min(int(parts.red) + 156, 255),
                    std::min(int(parts.green) + 139, 255),
                    std::min(int(parts.blue) + 108, 255));
}

QRegion ButtonRenderer::XPShape(int width, int height)
{
    const int w = width;
    const int h = height;
    // Three pixels go from each corner, so a 100 by 30 shape keeps 2988 of its 3000 pixels. On a
    // tiny button the cuts may overlap or fall outside, and subtracting them again changes
    // nothing.
    QRegion shape(0, 0, w, h);
    const QPoint cut[] = {
        {0, 0},
        {1, 0},
        {0, 1}, // top left
        {w - 2, 0},
        {w - 1, 0},
        {w - 1, 1}, // top right
        {0, h - 1},
        {1, h - 1},
        {0, h - 2}, // bottom left
        {w - 2, h - 1},
        {w - 1, h - 1},
        {w - 1, h - 2}, // bottom right
    };
    for (const QPoint& pixel : cut) {
        shape -= QRegion(pixel.x(), pixel.y(), 1, 1);
    }
    return shape;
}

void ButtonRenderer::Refresh(const FaceState& state,
                             QImage& face,
                             ColorValue& surfaceBack,
                             FaceGeometry& geometry) const
{
    // Without an area the caller gets a null image, while the surface colour and the geometry keep
    // their earlier values.
    if (state.width <= 0 || state.height <= 0) {
        face = QImage();
        return;
    }
    // The image is reused while size and format match, which saves an allocation on each repaint.
    // A failed allocation leaves it null, and nothing is drawn.
    if (face.size() != QSize(state.width, state.height) || face.format() != QImage::Format_RGB32) {
        face = QImage(state.width, state.height, QImage::Format_RGB32);
        if (face.isNull()) {
            return;
        }
    }
    FaceCanvas canvas(face, m_colors);
    // Reused pixels still show the last face, so they are wiped first, with the surface colour
    // left by the previous refresh.
    canvas.Clear(surfaceBack);
    DrawBackground(canvas, state, surfaceBack);
    if (state.buttonStyle != 4) {
        DrawBorder(canvas, state, surfaceBack);
    }
    FaceContent content(canvas, state, geometry);
    content.CalcLayout();
    content.DrawPicture();
    // Style 3 is left out because DrawXPFace shows the focus as a coloured ring. The rectangle
    // comes before the caption so that the text stays on top.
    if (state.hasFocus && state.showFocusRect && state.buttonStyle != 3) {
        canvas.DrawFocusRect(state.focusRect);
    }
    content.DrawCaption();
}

void ButtonRenderer::DrawBackground(FaceCanvas& canvas, const FaceState& state, ColorValue& surfaceBack) const
{
    // Setting the surface colour fills the whole image with it, as the host surface does.
    const auto setSurface = [&](ColorValue value) {
        surfaceBack = value;
        canvas.Clear(value);
    };
    // DrawXPFace fills the face itself, so nothing is prepared here and the surface colour stays
    // as it was.
    if (state.buttonStyle == 3) {
        return;
    }
    if (state.buttonStyle != 2) {
        if (state.transparentBG) {
            CopyParentBackground(canvas, state);
        }
        return;
    }
    // A pressed button never shows its parent, even when transparent. This layer is only the base:
    // the hover or pressed colour below may replace it.
    if (state.isDown || !state.transparentBG) {
        setSurface(state.backColor);
    } else {
        CopyParentBackground(canvas, state);
    }
    // The high bit marks the value as a system colour index, which TranslateColor looks up in the
    // colour table to get real RGB parts for the tints.
    const ColorValue highlight = TranslateColor(0x80000000u + kHighlightIndex, m_colors);
    // Pressed wins over hover: the two conditions exclude each other, so at most one tint is
    // applied.
    if (state.isOver && !state.isDown) {
        setSurface(state.xpDefaultColors ? HoverTint(highlight) : state.xpColorHover);
    }
    if (state.isDown) {
        setSurface(state.xpDefaultColors ? PressedTint(highlight) : state.xpColorPressed);
    }
}

void ButtonRenderer::CopyParentBackground(FaceCanvas& canvas, const FaceState& state) const
{
    if (state.containerPicture.isNull()) {
        return;
    }
    // Only the part of the block that lies on the picture is copied; the rest stays as it was.
    const QRect block = QRect(state.position, QSize(state.width, state.height)) & state.containerPicture.rect();
    if (block.isEmpty()) {
        return;
    }
    const QImage copied = state.containerPicture.copy(block).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&canvas.Image());
    // The offset keeps the copy in register with the parent. A button at (-5, 3) has a block
    // starting at (0, 3), which is drawn at (5, 0).
    painter.drawImage(block.topLeft() - state.position, copied);
}

void ButtonRenderer::DrawBorder(FaceCanvas& canvas, const FaceState& state, ColorValue surfaceBack) const
{
    const int style = state.buttonStyle;
    // Outside user mode hover and press are ignored: style 3 shows its normal face, style 2 has no
    // border and the rest look raised.
    if (!state.userMode) {
        if (style == 3) {
            DrawXPFace(canvas, state, XPState::Normal, false);
        } else if (style != 2) {
            DrawRaised(canvas, state, surfaceBack);
        }
        return;
    }
    // The border of style 2 is a single outline in the text colour, and pressing alone does not
    // bring it up.
    if (style == 2) {
        if (state.isOver || state.xpShowBorderAlways) {
            canvas.DrawRect(0, 0, state.width, state.height, state.foreColor, 0);
        }
        return;
    }
    if (style == 3) {
        if (state.isDown) {
            DrawXPFace(canvas, state, XPState::Pressed, false);
        } else {
            DrawXPFace(canvas, state, XPState::Normal, state.isOver);
        }
        return;
    }
    // From here on, at most one of the three edge cases applies. Style 0 has an edge even at rest;
    // the other styles reaching this point get one only while hovered or pressed.
    if (state.isDown) {
        DrawSunken(canvas, state, surfaceBack);
    }
    if (state.isOver && !state.isDown) {
        DrawRaised(canvas, state, surfaceBack);
    }
    if (!state.isDown && !state.isOver && style == 0) {
        DrawRaised(canvas, state, surfaceBack);
    }
    // Drawn last, over the edge chosen above. A default button keeps this frame even while
    // pressed, whereas focus alone brings it only to an unpressed style 0 button.
    if (state.displayAsDefault || (state.hasFocus && style == 0 && !state.isDown)) {
        DrawDefaultFrame(canvas, state, surfaceBack);
    }
}

void ButtonRenderer::DrawRaised(FaceCanvas& canvas, const FaceState& state, ColorValue surfaceBack) const
{
    if (state.bevel >= 2) {
        DrawBevelRaised(canvas, canvas.Translate(surfaceBack), state.bevel, state.bevelDepth);
        return;
    }
    canvas.DrawRect(0, 0, state.width, state.height, SysColor::ButtonShadow, 0);
    // This rectangle reaches past the right and bottom of the image, so only its top and left
    // sides show. They cover the shadow there, which leaves light above and left, dark below and
    // right. Swapping the two calls would lose the highlight corner.
    canvas.DrawRect(0, 0, state.width + 1, state.height + 1, SysColor::ButtonHighlight, 0);
}

void ButtonRenderer::DrawSunken(FaceCanvas& canvas, const FaceState& state, ColorValue surfaceBack) const
{
    if (state.bevel >= 2) {
        DrawBevelSunken(canvas, canvas.Translate(surfaceBack), state.bevel, state.bevelDepth);
        return;
    }
    canvas.DrawRect(0, 0, state.width, state.height, SysColor::ButtonHighlight, 0);
    canvas.DrawRect(0, 0, state.width + 1, state.height + 1, SysColor::ButtonShadow, 0);
}

void ButtonRenderer::DrawDefaultFrame(FaceCanvas& canvas, const FaceState& state, ColorValue surfaceBack) const
{
    if (state.bevel >= 2) {
        // The larger depth makes each step steeper: with bevel 2 and depth 10 the outermost ring
        // is shifted by 39 in total instead of 30.
        DrawBevelRaised(canvas, canvas.Translate(surfaceBack), state.bevel, state.bevelDepth + 3);
        return;
    }
    canvas.DrawRect(0, 0, state.width - 1, state.height - 1, SysColor::ButtonShadow, 0);
    canvas.DrawRect(0, 0, state.width + 1, state.height + 1, SysColor::ButtonHighlight, 0);
}

void ButtonRenderer::DrawBevelRaised(FaceCanvas& canvas, ColorValue base, int bevel, int depth) const
{
    const int w = canvas.Width();
    const int h = canvas.Height();
    ColorValue ring = base;
    // Works from the inside out and keeps adding to the same colour, so the outer edge is the
    // strongest. Bevel 2 with depth 10 draws three rings, at insets 2, 1 and 0, shifted by -10,
    // -20 and -30.
    for (int n = bevel; n >= 0; --n) {
        ring = ShiftColor(ring, -depth);
        canvas.DrawRect(n, n, w - n, h - n, ring, 0);
    }
    ColorValue edge = base;
    // The rings above darkened all four sides; this second pass covers their top and left with
    // lighter lines, so it has to come after them.
    for (int n = bevel; n >= 0; --n) {
        edge = LightenColor(edge, depth);
        canvas.DrawLine(n, n, w - n - 1, n, edge);
        canvas.DrawLine(n, n, n, h - n - 1, edge);
    }
}

void ButtonRenderer::DrawBevelSunken(FaceCanvas& canvas, ColorValue base, int bevel, int depth) const
{
    const int w = canvas.Width();
    const int h = canvas.Height();
    ColorValue ring = base;
    // The mirror of DrawBevelRaised: the rings get lighter outwards, then the top and left are
    // darkened, which makes the face look pressed in.
    for (int n = bevel; n >= 0; --n) {
        ring = LightenColor(ring, depth);
        canvas.DrawRect(n, n, w - n, h - n, ring, 0);
    }
    ColorValue edge = base;
    for (int n = bevel; n >= 0; --n) {
        edge = ShiftColor(edge, -depth);
        canvas.DrawLine(n, n, w - n - 1, n, edge);
        canvas.DrawLine(n, n, n, h - n - 1, edge);
    }
}

void ButtonRenderer::DrawXPFace(FaceCanvas& canvas, const FaceState& state, XPState xpState, bool ring) const
{
    const int w = state.shapeWidth;
    const int h = state.shapeHeight;
    if (w <= 0 || h <= 0) {
        return;
    }
    // The back colour may name a system colour, so it is translated to RGB before ShiftColor does
    // arithmetic on it.
    const ColorValue base = canvas.Translate(state.backColor);
    // XPShape cuts off the three outermost pixels of each corner; these pixels, one step in on the
    // diagonal, join the two edges into a rounded corner.
    const auto corners = [&](ColorValue plain) {
        canvas.SetPixel(1, 1, plain);
        canvas.SetPixel(1, h - 2, plain);
        canvas.SetPixel(w - 2, 1, plain);
        canvas.SetPixel(w - 2, h - 2, plain);
    };
    canvas.DrawRect(0, 0, w, h, state.backColor, 1);

    // A disabled face returns here, so press, focus and hover have no effect on it. Taken
    // together, the shifts from the base are +24 for the fill, -36 for the outline and -24 for the
    // corners.
    if (!state.enabled) {
        const ColorValue e = ShiftColor(base, 48);
        canvas.DrawRect(0, 0, w, h, ShiftColor(e, -24), 1);
        canvas.DrawRect(0, 0, w, h, ShiftColor(e, -84), 0);
        corners(ShiftColor(e, -72));
        return;
    }

    // With custom colours, the pressed colour doubles as the focus ring and the hover colour as
    // the hover ring.
    const ColorValue focusRing = state.xpDefaultColors ? kFocusRing : state.xpColorPressed;
    const ColorValue hoverRing = state.xpDefaultColors ? kHoverRing : state.xpColorHover;
    const ColorValue face = ShiftColor(base, 48);
    // Called after the gradient, whose lines run the full width and would otherwise paint over the
    // left and right edges.
    const auto outline = [&] {
        canvas.DrawRect(0, 0, w, h, SysColor::DarkShadow3D, 0);
        corners(canvas.Translate(SysColor::DarkShadow3D));
    };

    if (xpState == XPState::Pressed) {
        const ColorValue pressed = ShiftColor(face, -32);
        // Counts up from the bottom row, so the darkest part is at the top: with height 30 the
        // shift goes from 0 at the bottom to -15 at the top.
        for (int i = 1; i <= h; ++i) {
            canvas.DrawLine(0, h - i, w, h - i, ShiftColor(pressed, GradientStep(15, h, i)));
        }
        outline();
        // Light lines at the bottom and right, dark ones at the top and left give the sunken look.
        // Where lines cross, the later entry wins.
        DrawLines(canvas,
                  pressed,
                  {
                      {16, 2, h - 2, w - 2, h - 2},
                      {10, 1, h - 3, w - 2, h - 3},
                      {5, w - 2, 2, w - 2, h - 2},
                      {0, w - 3, 3, w - 3, h - 3},
                      {-32, 2, 1, w - 2, 1},
                      {-24, 1, 2, w - 2, 2},
                      {-32, 1, 2, 1, h - 2},
                      {-22, 2, 2, 2, h - 2},
                  });
        return;
    }

    // Runs downwards and darkens towards the bottom: with height 30, row 12 is shifted by -10. Row
    // 0 is left to the outline, and the last pass, i = h, falls below the shape.
    for (int i = 1; i <= h; ++i) {
        canvas.DrawLine(0, i, w, i, ShiftColor(face, GradientStep(25, h, i)));
    }
    outline();
    // The focus ring takes the place of the plain edge shading; the two are never drawn together.
    if (state.hasFocus) {
        canvas.DrawRect(1, 2, w - 1, h - 2, focusRing, 0);
        DrawLines(canvas,
                  canvas.Translate(focusRing),
                  {
                      {-33, 2, h - 2, w - 2, h - 2},
                      {65, 2, 1, w - 2, 1},
                      {50, 1, 2, w - 1, 2},
                      {31, 2, 3, 2, h - 3},
                      {31, w - 3, 3, w - 3, h - 3},
                  });
    } else {
        DrawLines(canvas,
                  face,
                  {
                      {-48, 2, h - 2, w - 2, h - 2},
                      {-32, 1, h - 3, w - 2, h - 3},
                      {-36, w - 2, 2, w - 2, h - 2},
                      {-24, w - 3, 3, w - 3, h - 3},
                      {16, 2, 1, w - 2, 1},
                      {10, 1, 2, w - 2, 2},
                      {-5, 1, 2, 1, h - 2},
                      {-10, 2, 3, 2, h - 3},
                  });
    }
    // Drawn over the same rectangle and lines as the focus ring, so a focused button under the
    // pointer shows the hover ring instead.
    if (ring) {
        canvas.DrawRect(1, 2, w - 1, h - 2, hoverRing, 0);
        DrawLines(canvas,
                  canvas.Translate(hoverRing),
                  {
                      {-40, 2, h - 2, w - 2, h - 2},
                      {90, 2, 1, w - 2, 1},
                      {35, 1, 2, w - 1, 2},
                      {20, 2, 3, 2, h - 3},
                      {20, w - 3, 3, w - 3, h - 3},
                  });
    }
}
