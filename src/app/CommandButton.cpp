/*
 * Builds the forms' push buttons with one font and with positions converted from twips.
 */
#include "CommandButton.h"

#include "FormStyle.h"

CommandButton*
makeCommandButton(QWidget* parent, const QString& objectName, const QString& caption, const QRect& placeTwips)
{
    auto* button = new CommandButton(caption, parent);
    button->setObjectName(objectName);
    button->setGeometry(FormStyle::twips(placeTwips.left(), placeTwips.top(), placeTwips.width(), placeTwips.height()));
    button->setFont(FormStyle::formFont());
    // Otherwise a focused button in a dialog would answer Enter.
    button->setAutoDefault(false);
    return button;
}
