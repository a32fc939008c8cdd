#include "ClearTextBoxes.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

void ClearTextBoxes(QWidget* form)
{
    for (QLineEdit* box : form->findChildren<QLineEdit*>()) {
        QObject* owner = box->parent();
        if (qobject_cast<QAbstractSpinBox*>(owner) != nullptr || qobject_cast<QComboBox*>(owner) != nullptr) {
            continue;
        }
        box->clear();
    }
    for (QPlainTextEdit* box : form->findChildren<QPlainTextEdit*>()) {
        box->clear();
    }
    for (QTextEdit* box : form->findChildren<QTextEdit*>()) {
        box->clear();
    }
}
