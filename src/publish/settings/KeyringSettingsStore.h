#pragma once

#include "PublishSettingsStore.h"

#include <memory>

class Keyring;
class SessionPasswords;

// Publishing settings with the password kept apart: the other settings go to a file
// store; the password to the desktop's keyring when one runs. Without a keyring the
// password stays in memory until the program ends, or, when the operator ticked
// PublishSettings::rememberPassword, goes into the file store (once the keyring has
// said it is not there). A password found in the file (set there by the installation)
// is used as it is.
class KeyringSettingsStore : public PublishSettingsStore
{
public:
    KeyringSettingsStore(std::shared_ptr<PublishSettingsStore> file,
                         std::shared_ptr<Keyring> keyring,
                         std::shared_ptr<SessionPasswords> memory);

    // The settings file of the user, the desktop's keyring and the program's memory.
    static std::shared_ptr<PublishSettingsStore> forThisUser();

    // The file's settings; the password from the file, else from memory.
    PublishSettings load() override;
    // The password from the keyring.
    void findPassword(const PublishSettings& settings, std::function<void(const QString&)> found) override;
    // Stores the settings and puts the password where the rules above say; false when the
    // file could not be written.
    bool save(const PublishSettings& settings) override;

    // Name of the keyring entry of an account: "user@server".
    static QString accountName(const PublishSettings& settings);

private:
    std::shared_ptr<PublishSettingsStore> m_file;
    std::shared_ptr<Keyring> m_keyring;
    std::shared_ptr<SessionPasswords> m_memory;
};
