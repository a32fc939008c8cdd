#pragma once

#include <QPushButton>

// The forms' command buttons ("&Nuevo", "&Aceptar"...): a push button with a caption and an access key.
using CommandButton = QPushButton;

// Makes a command button at a place given in twips. The one spot where the forms create their command buttons.
CommandButton*
makeCommandButton(QWidget* parent, const QString& objectName, const QString& caption, const QRect& placeTwips);
