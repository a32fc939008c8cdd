#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QWidget;

// Shared looks of the forms: positions in twips, the system colours they use and their fonts.
namespace FormStyle {

// A rectangle given in twips (15 to the pixel), in pixels.
QRect twips(int left, int top, int width, int height);
// A size given in twips, in pixels.
QSize twipsSize(int width, int height);

// System colours, taken from the application palette.
QColor captionText();
QColor highlightText();
QColor windowBackground();
QColor windowText();
// The red of the dealer's name band, and its border.
QColor bandRed();

// Maps the forms' font names onto installed metric twins (Times New Roman, Arial, MS Sans Serif). Call once
// after the application exists; repeated calls do nothing more.
void installFontSubstitutions();
QFont font(const QString& family, double pointSize, bool bold);
QFont timesNewRoman(double pointSize, bool bold = true);
QFont arial(double pointSize, bool bold = true);
// The forms' default font (MS Sans Serif 8.25).
QFont formFont();

// Gives the widget an opaque background of the colour.
void setBackground(QWidget* widget, const QColor& colour);
// Sets the widget's text colour.
void setTextColour(QWidget* widget, const QColor& colour);
// Moves a top-level window to the centre of its screen.
void centreOnScreen(QWidget* window);

// The dealer's name and slogan, shown on the splash, the main window and the about box.
QString dealerName();
QString dealerSlogan();

} // namespace FormStyle
