/*
 * Asks for a server address, a catalog file to upload or a folder for a copy, each in a modal Qt
 * dialog. Nothing is checked or opened here: the answers go back as typed or picked, and
 * ServerCommands parses the address and looks into the folder. Cancelling gives no value for the
 * address and an empty string for the two paths.
 */
#include "QtServerDialogs.h"

#include "SpanishQtTexts.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>

std::optional<QString> QtServerDialogs::address(QWidget* parent, const QString& title, const QStringList& remembered)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgDireccionServidor"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(QStringLiteral("Dirección del catálogo en el servidor PostgreSQL, sin contraseña:\n"
                                       "postgresql://usuario@servidor:5432/base"));
    dialog.setOkButtonText(QStringLiteral("&Aceptar"));
    dialog.setCancelButtonText(QStringLiteral("&Cancelar"));
    // An editable list: a new address is typed, one used before is picked.
    dialog.setComboBoxEditable(true);
    dialog.setComboBoxItems(remembered);
    // Starts with the first remembered address, which ServerCommands keeps as the one used last;
    // with an empty list only the scheme is filled in, ready to be completed.
    dialog.setTextValue(remembered.value(0, QStringLiteral("postgresql://")));
    dialog.setMinimumWidth(520);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Spaces around a pasted address are dropped. An emptied field still counts as an answer,
    // unlike Cancelar, and is left to the caller's parsing.
    return dialog.textValue().trimmed();
}

QString QtServerDialogs::catalogToUpload(QWidget* parent, const QString& suggested)
{
    const SpanishQtTexts spanish;
    QFileDialog dialog(parent, QStringLiteral("Subir catálogo al servidor"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The first filter shows only files with the catalog's usual name; the second lets a renamed
    // XML file be picked.
    dialog.setNameFilters({QStringLiteral("Catálogo (tesmar.xml)"), QStringLiteral("Archivos XML (*.xml)")});
    // A suggestion with a full path also takes the dialog to that file's folder.
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

QString QtServerDialogs::copyFolder(QWidget* parent)
{
    const SpanishQtTexts spanish;
    QFileDialog dialog(parent,
                       QStringLiteral("Guardar copia como archivo: carpeta para tesmar.xml y sus fotos (jpg)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // An existing folder is picked rather than a file name typed; saveCopy adds tesmar.xml to it.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(QDir::homePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}
