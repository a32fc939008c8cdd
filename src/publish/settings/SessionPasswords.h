#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

// Passwords kept in memory only, until the program ends: where a typed password stays
// when no keyring runs and the operator did not ask to keep it on disk.
class SessionPasswords
{
public:
    // The program's own store, shared by every publishing form it shows.
    static std::shared_ptr<SessionPasswords> forThisProgram();

    // The password kept for account; empty when none.
    QString password(const QString& account) const;
    // Keeps password for account; an empty one forgets it.
    void setPassword(const QString& account, const QString& password);

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_passwords;
};
