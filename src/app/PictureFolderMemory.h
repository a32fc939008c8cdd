#pragma once

#include <QString>

// Where the photo file dialog opens: the user's pictures folder the first time, then the folder of the last picture
// picked, remembered in the program's settings file ("fotos/ultima_carpeta").
class PictureFolderMemory
{
public:
    // settingsFile: the INI file that remembers. picturesFolder: where the first dialog opens.
    explicit PictureFolderMemory(QString settingsFile = defaultSettingsFile(),
                                 QString picturesFolder = defaultPicturesFolder());

    // The remembered folder while it exists; else the pictures folder while it exists; else the home folder.
    QString startFolder() const;
    // Remembers the folder of a picked file.
    void remember(const QString& pickedFile);

    // ~/.config/tesmar/tesmar.ini.
    static QString defaultSettingsFile();
    // The user's pictures folder (QStandardPaths::PicturesLocation).
    static QString defaultPicturesFolder();

private:
    QString m_settingsFile;
    QString m_picturesFolder;
};
