/*
 * Breaks a text into the lines that fit a box and paints them later with the same font. The
 * constructor does all the measuring against the target device: it splits the text into
 * paragraphs, lets QTextLayout wrap each one and stops once the height is used up. It keeps plain
 * strings, so draw only steps a baseline down by the stored line height.
 */
#include "WrappedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

WrappedText::WrappedText(
    const QString& text, const QFont& font, qreal width, qreal maxHeight, const QPaintDevice* device)
    : m_font(font)
{
    const QFontMetricsF metrics(font, device);
    m_lineHeight = metrics.lineSpacing();
    m_ascent = metrics.ascent();
    // Only whole lines count: a height of 50 with a line height of 12 gives 4.17, so 4 lines are
    // kept.
    const int maxLines = maxHeight < 0 ? INT_MAX : static_cast<int>(std::floor(maxHeight / m_lineHeight));
    if (maxLines <= 0) {
        m_cut = !text.isEmpty();
        return;
    }
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    const QStringList paragraphs = normalised.split(u'\n');
    for (const QString& paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            if (m_lines.size() == maxLines) {
                m_cut = true;
                break;
            }
            m_lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, font, const_cast<QPaintDevice*>(device));
        // A word wider than the line (a pasted link, a run of characters) is broken rather than run off the page.
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Checked only once a further line exists, so a text that exactly fills the height is
            // not marked as cut.
            if (m_lines.size() == maxLines) {
                m_cut = true;
                break;
            }
            m_lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (m_cut) {
            break;
        }
    }
    // Trailing empty lines take room and show nothing.
    while (!m_lines.isEmpty() && m_lines.back().isEmpty()) {
        m_lines.removeLast();
    }
    if (m_cut && !m_lines.isEmpty()) {
        // If the added mark makes the line too wide, elidedText takes characters off its end to
        // fit the width.
        m_lines.back() = metrics.elidedText(m_lines.back() + QStringLiteral(" …"), Qt::ElideRight, width);
        if (!m_lines.back().endsWith(u'…')) {
            m_lines.back().append(u'…');
        }
    }
}

void WrappedText::draw(QPainter& painter, const QPointF& topLeft) const
{
    painter.setFont(m_font);
    // drawText places text by its baseline, so the first line starts one ascent below the top.
    qreal baseline = topLeft.y() + m_ascent;
    for (const QString& line : m_lines) {
        painter.drawText(QPointF(topLeft.x(), baseline), line);
        baseline += m_lineHeight;
    }
}
