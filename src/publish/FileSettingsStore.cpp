/*
 * Keeps the publishing settings, password included, in an INI file whose permissions are handled
 * along with its contents. The constructor fixes the path, and load() and save() both work on it
 * through a short-lived QSettings. They share the group and key names, so a key renamed in one
 * must be renamed in the other.
 */
#include "FileSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// One bit of these is enough for load() to narrow the file: 0644 has ReadGroup and ReadOther set,
// so it becomes 0600.
constexpr QFileDevice::Permissions OthersAny = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther;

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
        // A missing file is no error: the caller gets the defaults of PublishSettings.
        return settings;
    }
    if (file.permissions() & OthersAny) {
        file.setPermissions(OwnerOnly);
    }
    QSettings ini(m_filePath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("ftp"));
    // Each field is its own fallback, so an absent key leaves the default in place.
    settings.server = ini.value(QStringLiteral("servidor"), settings.server).toString();
    settings.user = ini.value(QStringLiteral("usuario"), settings.user).toString();
    settings.password = ini.value(QStringLiteral("contrasena"), settings.password).toString();
    settings.remoteFolder = ini.value(QStringLiteral("ruta"), settings.remoteFolder).toString();
    settings.tlsRequired = ini.value(QStringLiteral("tls_obligatorio"), settings.tlsRequired).toBool();
    return settings;
}

bool FileSettingsStore::save(const PublishSettings& settings)
{
    const QFileInfo info(m_filePath);
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    // Create the file owner-only before the password goes in: QSettings keeps the
    // permissions of the file it replaces.
    QFile file(m_filePath);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly, OwnerOnly)) {
            return false;
        }
        file.close();
    }
    // An existing file may have a wider mode; if it cannot be narrowed, nothing is written.
    if (!file.setPermissions(OwnerOnly)) {
        return false;
    }
    QSettings ini(m_filePath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("ftp"));
    ini.setValue(QStringLiteral("servidor"), settings.server);
    ini.setValue(QStringLiteral("usuario"), settings.user);
    ini.setValue(QStringLiteral("contrasena"), settings.password);
    ini.setValue(QStringLiteral("ruta"), settings.remoteFolder);
    ini.setValue(QStringLiteral("tls_obligatorio"), settings.tlsRequired);
    ini.endGroup();
    // setValue() only changes memory; sync() writes the file now, so that status() can report a
    // failed write.
    ini.sync();
    return ini.status() == QSettings::NoError && file.setPermissions(OwnerOnly);
}
