/*
 * Shows notices and questions in boxes that block the caller until the operator answers, while Qt
 * goes on handling events. The parent is held by a guarded pointer, so once that window is
 * destroyed the next box simply opens without a parent. A question returns the position of the
 * chosen text in the caller's list, not a Qt button code.
 */
#include "QtMessageBox.h"

#include "SpanishQtTexts.h"

#include <QMessageBox>
#include <QPushButton>

QtMessageBox::QtMessageBox(QWidget* parent)
    : m_parent(parent)
{}

void QtMessageBox::warning(const QString& title, const QString& text)
{
    const SpanishQtTexts spanish;
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, m_parent);
    box.exec();
}

void QtMessageBox::information(const QString& title, const QString& text)
{
    const SpanishQtTexts spanish;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_parent);
    box.exec();
}

int QtMessageBox::ask(const QString& title,
                      const QString& text,
                      const QStringList& answers,
                      int defaultAnswer,
                      int escapeAnswer)
{
    const SpanishQtTexts spanish;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, m_parent);
    std::vector<QPushButton*> buttons;
    bool accepted = false;
    for (int i = 0; i < answers.size(); ++i) {
        // For "Guardar", "No guardar", "Cancelar" with escape answer 2 the roles become accept,
        // destructive, reject.
        QMessageBox::ButtonRole role = QMessageBox::DestructiveRole;
        if (i == escapeAnswer) {
            role = QMessageBox::RejectRole;
        } else if (!accepted) {
            role = QMessageBox::AcceptRole;
            accepted = true;
        }
        buttons.push_back(box.addButton(answers[i], role));
    }
    // An index outside the list, such as -1, sets no button here and leaves the choice to Qt.
    if (defaultAnswer >= 0 && defaultAnswer < answers.size()) {
        box.setDefaultButton(buttons[static_cast<std::size_t>(defaultAnswer)]);
    }
    if (escapeAnswer >= 0 && escapeAnswer < answers.size()) {
        box.setEscapeButton(buttons[static_cast<std::size_t>(escapeAnswer)]);
    }
    box.exec();
    // The buttons were added in the order of the answers, so the position found is the answer's
    // index; a box that ends without one of them counts as the escape answer.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) {
            return static_cast<int>(i);
        }
    }
    return escapeAnswer;
}
