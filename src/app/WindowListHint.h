#pragma once

class QWidget;

// Asks the desktop to leave a window out of its task bar and its window lists (on X11: the window states
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER). Elsewhere nothing happens.
namespace WindowListHint {

// Call before the window is first shown; makes its native window.
void keepOutOfWindowLists(QWidget* window);

} // namespace WindowListHint
