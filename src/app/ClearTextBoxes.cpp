#include "ClearTextBoxes.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Dialogs parented to the form (the publishing form among them) are windows of their own, with their own boxes.
bool onTheForm(const QWidget* box, const QWidget* form)
{
    return box->window() == form->window();
}

} // namespace

void ClearTextBoxes(QWidget* form)
{
    for (QLineEdit* box : form->findChildren<QLineEdit*>()) {
        QObject* owner = box->parent();
        if (qobject_cast<QAbstractSpinBox*>(owner) != nullptr || qobject_cast<QComboBox*>(owner) != nullptr ||
            !onTheForm(box, form)) {
            continue;
        }
        box->clear();
    }
    for (QPlainTextEdit* box : form->findChildren<QPlainTextEdit*>()) {
        if (onTheForm(box, form)) {
            box->clear();
        }
    }
    for (QTextEdit* box : form->findChildren<QTextEdit*>()) {
        if (onTheForm(box, form)) {
            box->clear();
        }
    }
}
