/*
 * Accepts a click at any point inside the widget's rectangle.
 */
#include "AreaCheckBox.h"

bool AreaCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}
