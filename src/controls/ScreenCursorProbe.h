#pragma once

#include "CursorProbe.h"

// CursorProbe over QCursor::pos() and QApplication::widgetAt(), which honours window shapes.
class ScreenCursorProbe final : public CursorProbe
{
public:
    QWidget* WidgetUnderCursor() const override;
};
