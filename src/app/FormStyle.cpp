/*
 * Gives the forms their common measures, colours and fonts. Positions in twips go through one
 * rounding function, and system colours are looked up in the application palette at each call, so
 * a colour fetched earlier does not follow a later palette change. The widget helpers change only
 * the palette roles they name and leave the rest of the widget's palette alone.
 */
#include "FormStyle.h"

#include "ColorValue.h"
#include "PaletteSystemColors.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace FormStyle {

namespace {
int px(int twipValue)
{
    // Rounds to the nearest pixel: 100 twips are 6.67 pixels and give 7.
    return static_cast<int>(std::lround(twipValue / 15.0));
}
} // namespace

QRect twips(int left, int top, int width, int height)
{
    // Position and size are rounded separately, so edges can differ by a pixel: left 10 and width
    // 10 give 1 + 1 = 2, while an edge at 20 gives 1.
    return QRect(px(left), px(top), px(width), px(height));
}

QSize twipsSize(int width, int height)
{
    return QSize(px(width), px(height));
}

namespace {
// The forms resolve their system colours through the same table as the buttons, so both follow one palette.
QColor systemColor(int index)
{
    // The high bit marks a system colour index instead of an RGB value: index 5 becomes
    // 0x80000005.
    return QColor(ToQRgb(TranslateColor(0x80000000u + static_cast<ColorValue>(index), PaletteSystemColors())));
}
} // namespace

QColor captionText()
{
    return systemColor(9);
}

QColor highlightText()
{
    return systemColor(14);
}

QColor windowBackground()
{
    return systemColor(5);
}

QColor windowText()
{
    return systemColor(8);
}

QColor bandRed()
{
    return QColor(187, 0, 0);
}

void installFontSubstitutions()
{
    // Metric twins of the families the forms were laid out with; fontconfig may already alias some of them.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont font(const QString& family, double pointSize, bool bold)
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

QFont timesNewRoman(double pointSize, bool bold)
{
    return font(QStringLiteral("Times New Roman"), pointSize, bold);
}

QFont arial(double pointSize, bool bold)
{
    return font(QStringLiteral("Arial"), pointSize, bold);
}

QFont formFont()
{
    return font(QStringLiteral("MS Sans Serif"), 8.25, false);
}

void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without this a child widget would not paint its Window colour and the parent would show
    // through.
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Labels draw with WindowText and edit fields with Text, so both are set.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // The frame includes the title bar, and move() places the frame's corner, so the window is
    // centred with its decorations.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QString dealerName()
{
    return QStringLiteral("Torvane");
}

QString dealerSlogan()
{
    return QStringLiteral("Autos usados con garantía");
}

} // namespace FormStyle
