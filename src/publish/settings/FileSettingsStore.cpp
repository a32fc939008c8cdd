/*
 * Reads the publishing settings from the [ftp] group of an INI file and writes them back through
 * IniFile. Loading starts from the defaults of PublishSettings and lays what the file holds over
 * them, so a missing or unreadable file gives plain defaults. Saving reads the present file first,
 * changes its own keys in that copy and writes the whole text again. The key names are spelled out
 * in both load() and save() and must stay the same in the two.
 */
#include "FileSettingsStore.h"

#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Group and other bits together: one of them is enough for load() to set OwnerOnly, so 0640 is
// narrowed to 0600.
constexpr QFileDevice::Permissions OthersAny = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther;
const QString Group = QStringLiteral("ftp");

} // namespace

FileSettingsStore::FileSettingsStore(QString filePath)
    : m_filePath(filePath.isEmpty() ? defaultPath() : std::move(filePath))
{}

QString FileSettingsStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tesmar/publicacion.ini");
}

PublishSettings FileSettingsStore::load()
{
    PublishSettings settings;
    QFile file(m_filePath);
    if (!file.exists()) {
        return settings;
    }
    if (file.permissions() & OthersAny) {
        file.setPermissions(OwnerOnly);
    }
    IniFile ini;
    if (!ini.load(m_filePath)) {
        return settings;
    }
    // The fallback counts only when the key is absent: "usuario=" reads as an empty user, not as
    // the default one.
    const auto text = [&ini](const char* key, const QString& fallback) {
        return ini.value(Group, QString::fromLatin1(key)).value_or(fallback);
    };
    settings.server = text("servidor", settings.server);
    settings.user = text("usuario", settings.user);
    settings.password = text("contrasena", settings.password);
    settings.remoteFolder = text("ruta", settings.remoteFolder);
    settings.tlsRequired = ini.boolValue(Group, QStringLiteral("tls_obligatorio"), settings.tlsRequired);
    settings.onlyChanges = ini.boolValue(Group, QStringLiteral("solo_cambios"), settings.onlyChanges);
    settings.certificateFile = text("certificado", settings.certificateFile);
    settings.rememberPassword = ini.boolValue(Group, QStringLiteral("recordar_contrasena"), settings.rememberPassword);
    // A missing key, or any text other than "sftp" in whatever case, means FTP.
    settings.sftp = text("protocolo", QString()).trimmed().compare(u"sftp", Qt::CaseInsensitive) == 0;
    // A missing or blank value leaves publishSite unset, meaning no choice yet. The fallback false
    // below is never used, because the text is known not to be blank by then.
    if (!ini.value(Group, QStringLiteral("publicar_sitio")).value_or(QString()).trimmed().isEmpty()) {
        settings.publishSite = ini.boolValue(Group, QStringLiteral("publicar_sitio"), false);
    }
    return settings;
}

bool FileSettingsStore::save(const PublishSettings& settings)
{
    const QFileInfo info(m_filePath);
    // QSaveFile does not create missing folders, so the first save depends on this.
    if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    // What the program does not set (comments, other groups) stays; a file that cannot be
    // read is not replaced by one that would lose it.
    IniFile ini;
    if (!ini.load(m_filePath)) {
        return false;
    }
    ini.setValue(Group, QStringLiteral("servidor"), settings.server);
    ini.setValue(Group, QStringLiteral("usuario"), settings.user);
    // The entry is taken out rather than written empty, so a password saved earlier does not stay
    // behind.
    if (settings.password.isEmpty()) {
        ini.remove(Group, QStringLiteral("contrasena"));
    } else {
        ini.setValue(Group, QStringLiteral("contrasena"), settings.password);
    }
    ini.setValue(Group, QStringLiteral("ruta"), settings.remoteFolder);
    ini.setBoolValue(Group, QStringLiteral("tls_obligatorio"), settings.tlsRequired);
    ini.setBoolValue(Group, QStringLiteral("solo_cambios"), settings.onlyChanges);
    ini.setValue(Group, QStringLiteral("certificado"), settings.certificateFile);
    ini.setBoolValue(Group, QStringLiteral("recordar_contrasena"), settings.rememberPassword);
    ini.setValue(Group, QStringLiteral("protocolo"), settings.sftp ? QStringLiteral("sftp") : QStringLiteral("ftp"));
    // Unset has no text of its own in the file; the absent key is what load() reads as no choice.
    if (settings.publishSite) {
        ini.setBoolValue(Group, QStringLiteral("publicar_sitio"), *settings.publishSite);
    } else {
        ini.remove(Group, QStringLiteral("publicar_sitio"));
    }
    return ini.save(m_filePath, OwnerOnly);
}
