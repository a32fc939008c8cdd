#pragma once

#include <QColor>
#include <QWidget>

// A rectangle drawn on a form: filled with a colour and framed, or only framed. It takes no mouse input.
class ShapeBox : public QWidget
{
    Q_OBJECT
public:
    // fill: the inside colour; an invalid colour leaves the inside transparent.
    explicit ShapeBox(QWidget* parent, QColor fill = QColor(), QColor border = Qt::black);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
};
