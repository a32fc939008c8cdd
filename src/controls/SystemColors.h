#pragma once

#include "ColorValue.h"

// The table of system colours that colour references (0x80000000 + index) stand for. The button
// reads it at every redraw, so a table may follow the desktop's current colours.
class SystemColors
{
public:
    virtual ~SystemColors() = default;

    // Plain colour (0x00BBGGRR) of the system colour with this index; black for an unknown index.
    virtual ColorValue SysColor(int index) const = 0;
};
