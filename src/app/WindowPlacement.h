#pragma once

#include <QRect>
#include <QSize>

// Where a helper window goes beside the main window. Rectangles are window frames in screen coordinates.
namespace WindowPlacement {

// A frame of the wanted size beside main, inside room (the screen's available area), at main's height: on the
// right when it fits there, else on the left. When neither side has the whole width, on the wider side, narrowed
// to its room but not below minimumWidth, against the screen's edge: it then covers main only where the screen
// leaves no other choice. Taller than room: as tall as room.
QRect beside(const QRect& main, const QSize& wanted, int minimumWidth, const QRect& room);

} // namespace WindowPlacement
