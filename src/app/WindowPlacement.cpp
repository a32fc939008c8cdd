#include "WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {

QRect beside(const QRect& main, const QSize& wanted, int minimumWidth, const QRect& room)
{
    const int roomRight = room.x() + room.width();
    const int leftRoom = std::max(0, main.x() - room.x());
    const int rightRoom = std::max(0, roomRight - (main.x() + main.width()));
    const int height = std::min(wanted.height(), room.height());
    const int top = std::clamp(main.y(), room.y(), room.y() + room.height() - height);

    int width = std::min(wanted.width(), room.width());
    int left = 0;
    if (width <= rightRoom) {
        left = main.x() + main.width();
    } else if (width <= leftRoom) {
        left = main.x() - width;
    } else {
        // Against the screen's edge on the wider side, as narrow as it may be: it then covers main the least.
        width = std::min(width, std::max({leftRoom, rightRoom, minimumWidth}));
        left = rightRoom >= leftRoom ? roomRight - width : room.x();
    }
    return {left, top, width, height};
}

} // namespace WindowPlacement
