#pragma once

#include <QObject>
#include <QString>

class QFont;

// The caption font as an object that reports each change of one of its attributes, so that a
// caller who changes the font the button hands out (its bold flag, say) redraws the button.
class ButtonFont final : public QObject
{
    Q_OBJECT

public:
    // "MS Sans Serif" 8.25 pt, plain.
    explicit ButtonFont(QObject* parent = nullptr);

    QString Name() const { return m_name; }
    double Size() const { return m_size; }
    bool Bold() const { return m_bold; }
    bool Italic() const { return m_italic; }
    bool Underline() const { return m_underline; }
    bool Strikethrough() const { return m_strikethrough; }

    // Each setter reports "Name", "Size", "Bold", ... when the value changes. An empty name, or a
    // size outside 0 < points <= 2048, is refused and changes nothing.
    void SetName(const QString& name);
    void SetSize(double points);
    void SetBold(bool bold);
    void SetItalic(bool italic);
    void SetUnderline(bool underline);
    void SetStrikethrough(bool strikethrough);

    // Takes the six attributes of font one by one, each reporting its change.
    void CopyFrom(const QFont& font);
    // Takes the six attributes of font without reporting anything.
    void AssignSilently(const QFont& font);
    // True when the six attributes equal those of font.
    bool SameAs(const QFont& font) const;

    // The font to store: family Name, point size Size and the four flags.
    QFont ToStoredFont() const;
    // The font to draw with: as ToStoredFont, with Liberation Sans as fallback family for a
    // name this machine lacks (such as "MS Sans Serif").
    QFont ToDrawingFont() const;

Q_SIGNALS:
    void FontChanged(const QString& PropertyName);

private:
    QString m_name;
    double m_size;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikethrough = false;
};
