#pragma once

#include "SystemColors.h"

// The system colour indexes 0..30 mapped onto the application palette (button face on
// QPalette::Button, highlight on QPalette::Highlight, 3D shades on Light, Midlight, Dark and
// Shadow, and so on), read afresh at every call so palette changes show at the next redraw.
class PaletteSystemColors final : public SystemColors
{
public:
    // Colour of the index in the current application palette; black for an index outside 0..30.
    ColorValue SysColor(int index) const override;
};
