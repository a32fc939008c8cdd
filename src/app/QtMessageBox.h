#pragma once

#include "MessageBox.h"

#include <QPointer>
#include <QWidget>

// The message box on screen: a modal QMessageBox.
class QtMessageBox : public MessageBox
{
public:
    // parent: the window the box is centred on and modal to (may be null).
    explicit QtMessageBox(QWidget* parent = nullptr);
    void setParent(QWidget* parent) { m_parent = parent; }
    void warning(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;
    // The escape answer takes the reject role and the first other answer the accept role, so the buttons are
    // placed as the desktop places "OK" and "Cancel"; any further answer is a destructive one ("No guardar").
    int ask(const QString& title,
            const QString& text,
            const QStringList& answers,
            int defaultAnswer,
            int escapeAnswer) override;

private:
    QPointer<QWidget> m_parent;
};
