#pragma once

#include "PublishSettingsStore.h"

#include <QString>

// Publishing settings in an INI file that only its owner may read or write (mode 0600),
// since it may hold the FTP password. Group [ftp], keys servidor, usuario, contrasena, ruta,
// certificado, and the yes/no keys tls_obligatorio, solo_cambios and recordar_contrasena, and
// publicar_sitio only once the operator has chosen.
// Values are read and written literally (IniFile). A file found readable by others is
// narrowed to 0600 when it is loaded. An empty password is not written.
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
