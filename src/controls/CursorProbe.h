#pragma once

class QWidget;

// Tells which widget is under the mouse pointer now, wherever the pointer is on the screen.
class CursorProbe
{
public:
    virtual ~CursorProbe() = default;

    // The innermost widget of this program under the pointer, or null when the pointer is over
    // no window of this program.
    virtual QWidget* WidgetUnderCursor() const = 0;
};
