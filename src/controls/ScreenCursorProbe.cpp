/*
 * Finds this application's widget at the global cursor position, null when there is none.
 */
#include "ScreenCursorProbe.h"

#include <QApplication>
#include <QCursor>

QWidget* ScreenCursorProbe::WidgetUnderCursor() const
{
    return QApplication::widgetAt(QCursor::pos());
}
