/*
 * Splits the publishing settings between a file store, a keyring and the program's memory, with
 * the password filed under accountName() in the last two. load() answers at once from file and
 * memory; the keyring is asked only through findPassword(), whose answer may come later. save()
 * updates memory and file before it turns to the keyring, and its callback may write the file a
 * second time.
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

// This name is the lookup key in keyring and memory, so changing its form would leave stored
// passwords unfound. Only the server is trimmed: "ana" and " host:21 " give "ana@host:21".
QString KeyringSettingsStore::accountName(const PublishSettings& settings)
{
    return settings.user + u'@' + settings.server.trimmed();
}

PublishSettings KeyringSettingsStore::load()
{
    PublishSettings settings = m_file->load();
    if (settings.password.isEmpty()) {
        settings.password = m_memory->password(accountName(settings));
    }
    return settings;
}

void KeyringSettingsStore::findPassword(const PublishSettings& settings, std::function<void(const QString&)> found)
{
    // A missing, empty or refused password ends in silence: found is not called, so a caller must
    // not wait for it.
    m_keyring->readPassword(accountName(settings), [found](const Keyring::Entry& entry) {
        if (entry.result == Keyring::Result::Ok && !entry.password.isEmpty()) {
            found(entry.password);
        }
    });
}

bool KeyringSettingsStore::save(const PublishSettings& settings)
{
    const QString account = accountName(settings);
    PublishSettings toFile = settings;
    // The file copy goes out without a password, and FileSettingsStore then removes the one it
    // held.
    toFile.password.clear();
    // Set before the keyring answers, so a load() right after this already has the password; an
    // empty one clears the entry.
    m_memory->setPassword(account, settings.password);
    const bool saved = m_file->save(toFile);
    if (settings.password.isEmpty()) {
        // The operator chose ~/.netrc: no kept password may come back in the form.
        m_keyring->deletePassword(account);
    } else {
        // Without a keyring, a password the operator asked to remember goes into the owner-only file.
        m_keyring->writePassword(account, settings.password, [file = m_file, settings](Keyring::Result result) {
            if (result != Keyring::Result::Ok && settings.rememberPassword) {
                file->save(settings);
            }
        });
    }
    return saved;
}
