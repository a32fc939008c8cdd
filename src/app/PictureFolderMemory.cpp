/*
 * Reads and writes one INI key to choose the folder a file dialog opens in. The settings are
 * opened anew in each call, so the calls share no state but the file.
 */
#include "PictureFolderMemory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kLastFolder = QStringLiteral("fotos/ultima_carpeta");

} // namespace

PictureFolderMemory::PictureFolderMemory(QString settingsFile, QString picturesFolder)
    : m_settingsFile(std::move(settingsFile))
    , m_picturesFolder(std::move(picturesFolder))
{}

QString PictureFolderMemory::startFolder() const
{
    const QSettings settings(m_settingsFile, QSettings::IniFormat);
    // A remembered folder that has since been deleted or unmounted fails isDir, and the next
    // candidate is tried.
    for (const QString& folder : {settings.value(kLastFolder).toString(), m_picturesFolder}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return QDir::homePath();
}

void PictureFolderMemory::remember(const QString& pickedFile)
{
    // An empty name, as from a cancelled dialog, leaves the earlier folder remembered.
    if (pickedFile.isEmpty()) {
        return;
    }
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.setValue(kLastFolder, QFileInfo(pickedFile).absolutePath());
}

QString PictureFolderMemory::defaultSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tesmar/tesmar.ini");
}

QString PictureFolderMemory::defaultPicturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}
