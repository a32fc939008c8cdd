/*
 * Keeps the publishing password out of the settings file where it can: the other settings go
 * through the file store, the password through session memory and the keyring. Loading tries the
 * file, then memory, then the keyring, and leaves the password empty when none has it. Memory and
 * keyring entries share one key made of user and server, so the file must be read before either
 * can be asked.
 */
#include "KeyringSettingsStore.h"

#include "FileSettingsStore.h"
#include "Keyring.h"
#include "QtKeychainKeyring.h"
#include "SessionPasswords.h"

KeyringSettingsStore::KeyringSettingsStore(std::shared_ptr<PublishSettingsStore> file,
                                           std::shared_ptr<Keyring> keyring,
                                           std::shared_ptr<SessionPasswords> memory)
    : m_file(std::move(file))
    , m_keyring(std::move(keyring))
    , m_memory(std::move(memory))
{}

std::shared_ptr<PublishSettingsStore> KeyringSettingsStore::forThisUser()
{
    return std::make_shared<KeyringSettingsStore>(std::make_shared<FileSettingsStore>(),
                                                  std::make_shared<QtKeychainKeyring>(),
                                                  SessionPasswords::forThisProgram());
}

QString KeyringSettingsStore::accountName(const PublishSettings& settings)
{
    // Trimming lets " host " and "host" share one entry; the user is taken exactly as typed.
    return settings.user + u'@' + settings.server.trimmed();
}

PublishSettings KeyringSettingsStore::load()
{
    PublishSettings settings = m_file->load();
    if (!settings.password.isEmpty()) {
        return settings;
    }
    const QString account = accountName(settings);
    settings.password = m_memory->password(account);
    if (settings.password.isEmpty()) {
        const Keyring::Entry entry = m_keyring->readPassword(account);
        if (entry.result == Keyring::Result::Ok) {
            settings.password = entry.password;
        }
    }
    return settings;
}

bool KeyringSettingsStore::save(const PublishSettings& settings)
{
    const QString account = accountName(settings);
    PublishSettings toFile = settings;
    toFile.password.clear();
    m_memory->setPassword(account, settings.password);
    if (settings.password.isEmpty()) {
        // The operator chose ~/.netrc: no kept password may come back in the form.
        m_keyring->deletePassword(account);
    } else if (m_keyring->writePassword(account, settings.password) != Keyring::Result::Ok &&
               settings.rememberPassword) {
        // Only a keyring refusal together with rememberPassword puts the password in the file,
        // where load finds it first.
        toFile.password = settings.password;
    }
    return m_file->save(toFile);
}
