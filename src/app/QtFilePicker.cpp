#include "QtFilePicker.h"

#include "SpanishQtTexts.h"

#include <QFileDialog>

QtFilePicker::QtFilePicker(PictureFolderMemory folders)
    : m_folders(std::move(folders))
{}

QString QtFilePicker::pickPicture(QWidget* parent)
{
    return pick(parent, false).value(0);
}

QStringList QtFilePicker::pickPictures(QWidget* parent)
{
    return pick(parent, true);
}

QStringList QtFilePicker::pick(QWidget* parent, bool several)
{
    const SpanishQtTexts spanish;
    QFileDialog dialog(parent);
    // Qt's own dialog: a desktop's dialog would speak the desktop's language and forget the start folder.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(m_folders.startFolder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // Whatever a phone saves; "Todos los archivos" for a picture whose name says otherwise.
    dialog.setNameFilters({QStringLiteral("Imágenes (*.jpg *.jpeg *.heic *.heif *.webp *.png *.tif *.tiff *.bmp)"),
                           QStringLiteral("Todos los archivos (*)")});
    dialog.setDefaultSuffix(QStringLiteral("JPG"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    m_folders.remember(dialog.selectedFiles().constFirst());
    return dialog.selectedFiles();
}
