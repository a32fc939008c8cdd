/*
 * Holds six font attributes that start out as a plain default and change one at a time. Each
 * setter compares first, stores the new value and only then emits FontChanged, so a receiver that
 * reads the object back sees the new state. CopyFrom goes through the setters and inherits their
 * checks, and AssignSilently is CopyFrom with the signals held back. ToDrawingFont builds on
 * ToStoredFont.
 */
#include "ButtonFont.h"

#include <QFont>
#include <QSignalBlocker>

#include <cmath>

namespace {

constexpr double kMaxPoints = 2048;

double PointsOf(const QFont& font)
{
    if (font.pointSizeF() > 0) {
        return font.pointSizeF();
    }
    // A font given in pixels: 96 dpi is the reference screen of the forms.
    return font.pixelSize() > 0 ? font.pixelSize() * 72.0 / 96.0 : 0;
}

} // namespace

ButtonFont::ButtonFont(QObject* parent)
    : QObject(parent)
    , m_name(QStringLiteral("MS Sans Serif"))
    , m_size(8.25)
{}

void ButtonFont::SetName(const QString& name)
{
    if (name.isEmpty() || name == m_name) {
        return;
    }
    m_name = name;
    Q_EMIT FontChanged(QStringLiteral("Name"));
}

void ButtonFont::SetSize(double points)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(points > 0 && points <= kMaxPoints) || points == m_size) {
        return;
    }
    m_size = points;
    Q_EMIT FontChanged(QStringLiteral("Size"));
}

void ButtonFont::SetBold(bool bold)
{
    if (bold != m_bold) {
        m_bold = bold;
        Q_EMIT FontChanged(QStringLiteral("Bold"));
    }
}

void ButtonFont::SetItalic(bool italic)
{
    if (italic != m_italic) {
        m_italic = italic;
        Q_EMIT FontChanged(QStringLiteral("Italic"));
    }
}

void ButtonFont::SetUnderline(bool underline)
{
    if (underline != m_underline) {
        m_underline = underline;
        Q_EMIT FontChanged(QStringLiteral("Underline"));
    }
}

void ButtonFont::SetStrikethrough(bool strikethrough)
{
    if (strikethrough != m_strikethrough) {
        m_strikethrough = strikethrough;
        Q_EMIT FontChanged(QStringLiteral("Strikethrough"));
    }
}

void ButtonFont::CopyFrom(const QFont& font)
{
    SetName(font.family());
    SetSize(PointsOf(font));
    SetBold(font.bold());
    SetItalic(font.italic());
    SetUnderline(font.underline());
    SetStrikethrough(font.strikeOut());
}

void ButtonFont::AssignSilently(const QFont& font)
{
    // Blocks every signal of this object until the function returns, then restores the earlier
    // blocking state.
    const QSignalBlocker blocker(this);
    CopyFrom(font);
}

bool ButtonFont::SameAs(const QFont& font) const
{
    // The size is compared with a tolerance because the conversion from pixels may leave a
    // rounding difference.
    return font.family() == m_name && std::abs(PointsOf(font) - m_size) < 1e-6 && font.bold() == m_bold &&
           font.italic() == m_italic && font.underline() == m_underline && font.strikeOut() == m_strikethrough;
}

QFont ButtonFont::ToStoredFont() const
{
    QFont font(m_name);
    font.setPointSizeF(m_size);
    font.setBold(m_bold);
    font.setItalic(m_italic);
    font.setUnderline(m_underline);
    font.setStrikeOut(m_strikethrough);
    return font;
}

QFont ButtonFont::ToDrawingFont() const
{
    QFont font = ToStoredFont();
    font.setFamilies({m_name, QStringLiteral("Liberation Sans")});
    return font;
}
