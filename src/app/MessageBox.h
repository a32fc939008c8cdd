#pragma once

#include <QString>

// Tells the operator something in a modal box with a warning icon and an OK button. Tests pass a recorder
// instead of the real box.
class MessageBox
{
public:
    virtual ~MessageBox() = default;
    // Shows the message and returns when the operator has closed it.
    virtual void warning(const QString& title, const QString& text) = 0;
};
