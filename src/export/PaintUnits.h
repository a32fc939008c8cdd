#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QStringList>

// Lengths on a paint device measured in typographic points (1/72 inch), so a layout reads the same at every
// resolution.
class PaintUnits
{
public:
    explicit PaintUnits(const QPaintDevice& device)
        : m_perPoint(device.logicalDpiY() / 72.0)
    {}
    qreal operator()(qreal points) const { return points * m_perPoint; }

private:
    qreal m_perPoint;
};

// The sans-serif face of the printed pages, metric-compatible with Arial where Liberation is installed.
inline QFont printFont(qreal pointSize, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// The serif face of the dealer's name, as on the windows' band.
inline QFont printSerifFont(qreal pointSize, bool bold = false)
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman"), QStringLiteral("DejaVu Serif")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}
