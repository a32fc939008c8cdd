#pragma once

#include <QRgb>
#include <QtGlobal>

class SystemColors;

// A colour as the forms and the button store it: either a plain colour 0x00BBGGRR (red in the
// low byte) or a reference 0x80000000 + index to the current system colour of that index.
using ColorValue = quint32;

// System colour references the button uses.
namespace SysColor {
constexpr ColorValue ActiveBorder = 0x8000000A;
constexpr ColorValue Highlight = 0x8000000D;
constexpr ColorValue ButtonFace = 0x8000000F;
constexpr ColorValue ButtonShadow = 0x80000010;
constexpr ColorValue ButtonText = 0x80000012;
constexpr ColorValue ButtonHighlight = 0x80000014;
constexpr ColorValue DarkShadow3D = 0x80000015;
constexpr ColorValue Light3D = 0x80000016;
} // namespace SysColor

// The plain colour with these components (each taken modulo 256).
constexpr ColorValue ColorRGB(int red, int green, int blue)
{
    return ColorValue(red & 0xFF) | ColorValue(green & 0xFF) << 8 | ColorValue(blue & 0xFF) << 16;
}

// The components of a plain colour; SplitRGB hands them out as floating values.
struct ColorParts
{
    double red = 0;
    double green = 0;
    double blue = 0;
};

// Plain colour of a colour value: 0..0xFFFFFF unchanged, anything else the system colour whose
// index is the value's low 24 bits (black for an index the table does not know).
ColorValue TranslateColor(ColorValue value, const SystemColors& colors);

// Red = colour mod 256, green = (colour \ 256) mod 256, blue = (colour \ 65536) mod 256.
ColorParts SplitRGB(ColorValue plain);

// The colour made lighter (amount > 0) or darker (amount < 0): red and green move by amount, blue
// by blue * amount / 192 (truncated); each channel is limited to 0..255.
ColorValue ShiftColor(ColorValue plain, int amount);

// Every channel raised by amount and limited to 0..255.
ColorValue LightenColor(ColorValue plain, int amount);

// Conversions between plain colours and Qt's opaque ARGB values.
QRgb ToQRgb(ColorValue plain);
ColorValue FromQRgb(QRgb rgb);
