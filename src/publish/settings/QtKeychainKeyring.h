#pragma once

#include "Keyring.h"

#include <QString>

// Keyring through QtKeychain (the Secret Service or KWallet over the session's D-Bus).
// Needs a QCoreApplication; answers come through its event loop. Never falls back to
// storing passwords in plain files: with no keyring running every answer is Unavailable.
class QtKeychainKeyring : public Keyring
{
public:
    // service: the name the entries are kept under.
    explicit QtKeychainKeyring(QString service = QStringLiteral("tesmar-publicacion"));

    void readPassword(const QString& account, std::function<void(Entry)> done) override;
    void writePassword(const QString& account, const QString& password, std::function<void(Result)> done) override;
    void deletePassword(const QString& account) override;

private:
    QString m_service;
};
