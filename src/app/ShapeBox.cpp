/*
 * Paints the optional fill first, then the frame over it.
 */
#include "ShapeBox.h"

#include <QPainter>

ShapeBox::ShapeBox(QWidget* parent, QColor fill, QColor border)
    : QWidget(parent)
    , m_fill(fill)
    , m_border(border)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_fill.isValid()) {
        painter.fillRect(rect(), m_fill);
    }
    painter.setPen(m_border);
    // drawRect reaches one pixel past the given size, so a 100x50 box needs 99x49.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
