#include "QtMessageBox.h"

#include <QMessageBox>

QtMessageBox::QtMessageBox(QWidget* parent)
    : m_parent(parent)
{}

void QtMessageBox::warning(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, m_parent);
    box.exec();
}
