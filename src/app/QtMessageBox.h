#pragma once

#include "MessageBox.h"

#include <QPointer>
#include <QWidget>

// The message box on screen: a modal QMessageBox with the warning icon.
class QtMessageBox : public MessageBox
{
public:
    // parent: the window the box is centred on and modal to (may be null).
    explicit QtMessageBox(QWidget* parent = nullptr);
    void setParent(QWidget* parent) { m_parent = parent; }
    void warning(const QString& title, const QString& text) override;

private:
    QPointer<QWidget> m_parent;
};
