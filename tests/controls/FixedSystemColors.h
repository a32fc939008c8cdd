#pragma once

// A fixed system colour table and pixel helpers for the drawing tests.

#include "ColorValue.h"
#include "SystemColors.h"

#include <QImage>
#include <QString>

#include <map>
#include <string>

// A fixed system colour table with distinct, classic values.
class FixedSystemColors final : public SystemColors
{
public:
    FixedSystemColors()
        : m_colors{
              {10, ColorRGB(212, 208, 200)}, // active border
              {13, ColorRGB(10, 36, 106)},   // highlight
              {15, ColorRGB(200, 196, 188)}, // button face
              {16, ColorRGB(128, 128, 128)}, // button shadow
              {18, ColorRGB(0, 0, 0)},       // button text
              {20, ColorRGB(255, 255, 255)}, // 3D highlight
              {21, ColorRGB(64, 64, 64)},    // 3D dark shadow
              {22, ColorRGB(223, 223, 223)}, // 3D light
          }
    {}

    ColorValue SysColor(int index) const override
    {
        const auto found = m_colors.find(index);
        return found == m_colors.end() ? 0 : found->second;
    }

    ColorValue Plain(ColorValue reference) const { return SysColor(int(reference & 0xFFFFFF)); }

private:
    std::map<int, ColorValue> m_colors;
};

// "RGB(r,g,b)" of a plain colour, so failed pixel checks read well.
inline std::string Rgb(ColorValue plain)
{
    return QStringLiteral("RGB(%1,%2,%3)")
        .arg(plain & 0xFF)
        .arg((plain >> 8) & 0xFF)
        .arg((plain >> 16) & 0xFF)
        .toStdString();
}

// "RGB(r,g,b)" of one pixel of an image.
inline std::string PixelAt(const QImage& image, int x, int y)
{
    return Rgb(FromQRgb(image.pixel(x, y)));
}
