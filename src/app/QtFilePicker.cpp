#include "QtFilePicker.h"

#include <QFileDialog>

QString QtFilePicker::pickPicture(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Imágenes JPEG (*.jpg *.jpeg)"));
    dialog.setDefaultSuffix(QStringLiteral("JPG"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}
