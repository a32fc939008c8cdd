#pragma once

#include <QString>
#include <QStringList>

// Tells the operator something, or asks a question, in a modal box. Tests pass a recorder instead of the real box.
class MessageBox
{
public:
    virtual ~MessageBox() = default;
    // Shows the message with a warning icon and an OK button; returns when the operator has closed it.
    virtual void warning(const QString& title, const QString& text) = 0;
    // Shows the message with an information icon and an OK button; returns when the operator has closed it.
    virtual void information(const QString& title, const QString& text) = 0;
    // Asks a question whose answers are the given button texts (with their access keys, "&Guardar"), in that
    // order. defaultAnswer is the button Enter presses; escapeAnswer the one Escape and the close box stand for.
    // Returns the index of the chosen answer.
    virtual int ask(const QString& title,
                    const QString& text,
                    const QStringList& answers,
                    int defaultAnswer,
                    int escapeAnswer) = 0;
};
