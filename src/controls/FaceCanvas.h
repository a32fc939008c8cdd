#pragma once

#include "ColorValue.h"

#include <QRgb>

class QImage;
class QRect;
class SystemColors;

// The drawing primitives of the button face over an RGB32 image, with the semantics the face
// routines are written against: rectangles (x1, y1, x2, y2) cover x1 <= x < x2, y1 <= y < y2;
// lines leave out their end point; everything is clipped to the image.
class FaceCanvas
{
public:
    FaceCanvas(QImage& image, const SystemColors& colors);

    int Width() const;
    int Height() const;
    QImage& Image() { return m_image; }

    // Plain colour of a colour value through the canvas's system colour table.
    ColorValue Translate(ColorValue value) const;

    // Fills the whole image with the colour value.
    void Clear(ColorValue value);
    // Fill = 1: the rectangle filled; any other fill: its one-pixel outline (columns x1 and
    // x2 - 1, rows y1 and y2 - 1). The colour value is translated first. An empty rectangle draws
    // nothing.
    void DrawRect(int x1, int y1, int x2, int y2, ColorValue value, int fill);
    // A one-pixel line from (x1, y1) towards (x2, y2) in the plain colour, the end point excluded.
    void DrawLine(int x1, int y1, int x2, int y2, ColorValue plain);
    // One pixel in the plain colour.
    void SetPixel(int x, int y, ColorValue plain);
    // Plain colour of one pixel; 0 outside the image.
    ColorValue Pixel(int x, int y) const;
    // Inverts a dotted outline of the rectangle (every other pixel, checkered from the image
    // origin), as a keyboard focus mark.
    void DrawFocusRect(const QRect& rect);

    // Copies the w x h block of source at (sx, sy) to (dx, dy) of destination; source pixels whose
    // RGB equals key (exactly) leave the destination unchanged.
    static void
    TransparentBlit(QImage& destination, int dx, int dy, const QImage& source, int sx, int sy, int w, int h, QRgb key);

private:
    QImage& m_image;
    const SystemColors& m_colors;
};
