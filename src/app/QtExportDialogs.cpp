/*
 * Puts the export questions to the operator in modal dialogs: which printer, which file, which
 * price list. A cancelled dialog comes back as false, an empty string or no value, which the
 * caller must take as "do nothing". The last folder lives in the program's settings file, so it
 * outlasts the run: fileToSave only reads it and rememberFolder only writes it, so choosing a file
 * does not by itself move the starting folder.
 */
#include "QtExportDialogs.h"

#include "PictureFolderMemory.h"
#include "SpanishQtTexts.h"
#include "frmListaPrecios.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kFolderKey = QStringLiteral("exportar/carpeta");

QSettings programSettings()
{
    return QSettings(PictureFolderMemory::defaultSettingsFile(), QSettings::IniFormat);
}

} // namespace

bool QtExportDialogs::setUpPrinter(QPrinter& printer, QWidget* parent)
{
    // Declared before the dialog, so it is destroyed after it and lasts as long as the dialog is
    // open.
    const SpanishQtTexts spanish;
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    return dialog.exec() == QDialog::Accepted;
}

QString QtExportDialogs::fileToSave(
    QWidget* parent, const QString& caption, const QString& suggestedName, const QString& filter, const QString& suffix)
{
    const SpanishQtTexts spanish;
    QString folder = programSettings().value(kFolderKey).toString();
    // A remembered folder that was deleted or is not mounted now gives way to the documents
    // folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    QFileDialog dialog(parent, caption, QDir(folder).filePath(suggestedName), filter);
    // Qt's own dialog: a desktop's dialog would speak the desktop's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added only to a name typed without a suffix: with "pdf", "lista" comes back as "lista.pdf".
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

void QtExportDialogs::rememberFolder(const QString& path)
{
    // Takes the path of the saved file, not a folder: "/a/b/lista.pdf" stores "/a/b".
    programSettings().setValue(kFolderKey, QFileInfo(path).absolutePath());
}

std::optional<PriceListChoice> QtExportDialogs::choosePriceList(QWidget* parent)
{
    frmListaPrecios dialog(parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.choice();
}
