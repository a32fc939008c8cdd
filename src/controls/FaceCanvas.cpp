/*
 * Draws rectangles, lines, single pixels, focus marks and keyed copies straight into a 32-bit
 * QImage. The canvas holds references to the image and the colour table, so both must outlive it,
 * and drawing changes the caller's image at once. Clear and DrawRect translate their colour value
 * themselves, while DrawLine and SetPixel expect a plain colour that has been through Translate.
 * Outlines, lines and the focus mark end in SetPixel, which drops points outside the image; filled
 * rectangles and keyed copies do their own clipping.
 */
#include "FaceCanvas.h"

#include "SystemColors.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

FaceCanvas::FaceCanvas(QImage& image, const SystemColors& colors)
    : m_image(image)
    , m_colors(colors)
{}

int FaceCanvas::Width() const
{
    return m_image.width();
}

int FaceCanvas::Height() const
{
    return m_image.height();
}

ColorValue FaceCanvas::Translate(ColorValue value) const
{
    return TranslateColor(value, m_colors);
}

void FaceCanvas::Clear(ColorValue value)
{
    m_image.fill(ToQRgb(Translate(value)));
}

void FaceCanvas::DrawRect(int x1, int y1, int x2, int y2, ColorValue value, int fill)
{
    if (x2 <= x1 || y2 <= y1) {
        return;
    }
    const ColorValue plain = Translate(value);
    if (fill == 1) {
        const int left = std::max(x1, 0);
        const int right = std::min(x2, Width());
        for (int y = std::max(y1, 0); y < std::min(y2, Height()); ++y) {
            auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            // For a rectangle wholly right of the image left exceeds right, for example 50 against
            // 40; the smaller start makes the range empty instead of reversed.
            std::fill(row + std::min(left, right), row + right, ToQRgb(plain));
        }
        return;
    }
    // The loops bound just the running coordinate; an edge row or column outside the image is
    // dropped by SetPixel.
    for (int x = std::max(x1, 0); x < std::min(x2, Width()); ++x) {
        SetPixel(x, y1, plain);
        SetPixel(x, y2 - 1, plain);
    }
    for (int y = std::max(y1, 0); y < std::min(y2, Height()); ++y) {
        SetPixel(x1, y, plain);
        SetPixel(x2 - 1, y, plain);
    }
}

void FaceCanvas::DrawLine(int x1, int y1, int x2, int y2, ColorValue plain)
{
    // Straight lines are clipped before drawing, so absurd coordinates (a huge bevel) cost nothing.
    if (y1 == y2) {
        if (y1 < 0 || y1 >= Height()) {
            return;
        }
        // A leftward line keeps its start and drops its end: from 10 to 4 the half-open range is 5
        // to 11, so pixels 5 to 10 are drawn.
        const int first = x1 <= x2 ? x1 : x2 + 1;
        const int last = x1 <= x2 ? x2 : x1 + 1;
        for (int x = std::max(first, 0); x < std::min(last, Width()); ++x) {
            SetPixel(x, y1, plain);
        }
        return;
    }
    if (x1 == x2) {
        if (x1 < 0 || x1 >= Width()) {
            return;
        }
        const int first = y1 <= y2 ? y1 : y2 + 1;
        const int last = y1 <= y2 ? y2 : y1 + 1;
        for (int y = std::max(first, 0); y < std::min(last, Height()); ++y) {
            SetPixel(x1, y, plain);
        }
        return;
    }
    // Bresenham; the loop stops before the end point.
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int stepX = x1 < x2 ? 1 : -1;
    const int stepY = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    int x = x1;
    int y = y1;
    while (x != x2 || y != y2) {
        SetPixel(x, y, plain);
        // Both tests use the error from before either step, which allows a diagonal move: (0, 0)
        // to (4, 2) draws (0, 0), (1, 1), (2, 1) and (3, 2).
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
        }
    }
}

void FaceCanvas::SetPixel(int x, int y, ColorValue plain)
{
    if (x >= 0 && y >= 0 && x < Width() && y < Height()) {
        reinterpret_cast<QRgb*>(m_image.scanLine(y))[x] = ToQRgb(plain);
    }
}

ColorValue FaceCanvas::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) {
        return 0;
    }
    return FromQRgb(reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x]);
}

void FaceCanvas::DrawFocusRect(const QRect& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    const auto invert = [this](int x, int y) {
        if ((x + y) % 2 == 0) {
            // XOR undoes itself, so drawing the same mark twice restores the pixels.
            SetPixel(x, y, Pixel(x, y) ^ 0xFFFFFF);
        }
    };
    const int left = rect.left();
    const int top = rect.top();
    const int right = left + rect.width() - 1;
    const int bottom = top + rect.height() - 1;
    for (int x = left; x <= right; ++x) {
        invert(x, top);
        if (bottom != top) {
            invert(x, bottom);
        }
    }
    // The corners already belong to the rows above; inverting them again would restore their old
    // colour.
    for (int y = top + 1; y < bottom; ++y) {
        invert(left, y);
        if (right != left) {
            invert(right, y);
        }
    }
}

void FaceCanvas::TransparentBlit(
    QImage& destination, int dx, int dy, const QImage& source, int sx, int sy, int w, int h, QRgb key)
{
    for (int row = 0; row < h; ++row) {
        const int sourceY = sy + row;
        const int destinationY = dy + row;
        if (sourceY < 0 || sourceY >= source.height() || destinationY < 0 || destinationY >= destination.height()) {
            continue;
        }
        for (int column = 0; column < w; ++column) {
            const int sourceX = sx + column;
            const int destinationX = dx + column;
            if (sourceX < 0 || sourceX >= source.width() || destinationX < 0 || destinationX >= destination.width()) {
                continue;
            }
            const QRgb pixel = source.pixel(sourceX, sourceY);
            // Alpha takes no part in the key test, and copied pixels are made opaque.
            if ((pixel & 0xFFFFFF) != (key & 0xFFFFFF)) {
                destination.setPixel(destinationX, destinationY, pixel | 0xFF000000);
            }
        }
    }
}
