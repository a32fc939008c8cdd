#pragma once

#include "Keyring.h"

#include <QString>

// Keyring through QtKeychain (the Secret Service or KWallet over the session's D-Bus).
// Each call waits for its answer in a local event loop, so it needs a QCoreApplication
// and runs on its thread. Never falls back to storing passwords in plain files: with
// no keyring running every call answers Unavailable.
class QtKeychainKeyring : public Keyring
{
public:
    // service: the name the entries are kept under.
    explicit QtKeychainKeyring(QString service = QStringLiteral("tesmar-publicacion"));

    Entry readPassword(const QString& account) override;
    Result writePassword(const QString& account, const QString& password) override;
    Result deletePassword(const QString& account) override;

private:
    QString m_service;
};
