/*
 * Colour arithmetic on 0x00BBGGRR values: TranslateColor turns a stored value into a plain one
 * first, and the splitting, shifting and QRgb conversions then work on plain values.
 */
#include "ColorValue.h"

#include "SystemColors.h"

#include <algorithm>

namespace {

// ColorRGB keeps just the low 8 bits of a channel, so an unclamped 300 would wrap to 44.
int ClampChannel(int value)
{
    return std::clamp(value, 0, 255);
}

} // namespace

ColorValue TranslateColor(ColorValue value, const SystemColors& colors)
{
    if (value <= 0xFFFFFF) {
        return value;
    }
    return colors.SysColor(int(value & 0xFFFFFF)) & 0xFFFFFF;
}

ColorParts SplitRGB(ColorValue plain)
{
    return {double(plain % 256), double((plain / 256) % 256), double((plain / 65536) % 256)};
}

ColorValue ShiftColor(ColorValue plain, int amount)
{
    // With amount -32, red 200 becomes 168 while blue 200 becomes 167, since 200 * -32 / 192
    // truncates to -33.
    const int red = int(plain % 256);
    const int green = int((plain / 256) % 256);
    const int blue = int((plain / 65536) % 256);
    // Blue moves in proportion to itself; C++ division truncates toward zero as the shading expects.
    return ColorRGB(ClampChannel(red + amount), ClampChannel(green + amount), ClampChannel(blue + blue * amount / 192));
}

ColorValue LightenColor(ColorValue plain, int amount)
{
    const ColorParts parts = SplitRGB(plain);
    return ColorRGB(ClampChannel(int(parts.red) + amount),
                    ClampChannel(int(parts.green) + amount),
                    ClampChannel(int(parts.blue) + amount));
}

QRgb ToQRgb(ColorValue plain)
{
    return qRgb(int(plain & 0xFF), int((plain >> 8) & 0xFF), int((plain >> 16) & 0xFF));
}

ColorValue FromQRgb(QRgb rgb)
{
    return ColorRGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}
