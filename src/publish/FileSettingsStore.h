#pragma once

#include "PublishSettingsStore.h"

#include <QString>

// Publishing settings in an INI file that only its owner may read or write (mode 0600),
// since it holds the FTP password. Group [ftp], keys servidor, usuario, contrasena, ruta
// and tls_obligatorio (true/false). A file found readable by others is narrowed to 0600
// when it is loaded.
class FileSettingsStore : public PublishSettingsStore
{
public:
    // filePath: empty for defaultPath().
    explicit FileSettingsStore(QString filePath = {});

    PublishSettings load() override;
    bool save(const PublishSettings& settings) override;

    const QString& filePath() const { return m_filePath; }
    // "tesmar/publicacion.ini" in the user's configuration folder (~/.config).
    static QString defaultPath();

private:
    QString m_filePath;
};
