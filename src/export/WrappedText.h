#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>

class QPaintDevice;
class QPainter;

// A text broken into lines at word boundaries to fit a width on a paint device, keeping its own line breaks. Only
// as many lines as fit a height are kept; the last kept line of a text that was cut ends in "…".
class WrappedText
{
public:
    // maxHeight < 0: no limit.
    WrappedText(const QString& text, const QFont& font, qreal width, qreal maxHeight, const QPaintDevice* device);

    const QStringList& lines() const { return m_lines; }
    // True when lines were left out for want of height.
    bool cut() const { return m_cut; }
    qreal lineHeight() const { return m_lineHeight; }
    qreal height() const { return m_lineHeight * m_lines.size(); }
    // Draws the lines with their tops from topLeft down, in the painter's current pen.
    void draw(QPainter& painter, const QPointF& topLeft) const;

private:
    QFont m_font;
    QStringList m_lines;
    bool m_cut = false;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
};
