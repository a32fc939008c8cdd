/*
 * Keeps passwords by account name in memory, under a mutex, in one instance that callers of
 * forThisProgram() share, so stores created separately see the same passwords.
 */
#include "SessionPasswords.h"

std::shared_ptr<SessionPasswords> SessionPasswords::forThisProgram()
{
    static const auto passwords = std::make_shared<SessionPasswords>();
    return passwords;
}

QString SessionPasswords::password(const QString& account) const
{
    const std::lock_guard lock(m_mutex);
    return m_passwords.value(account);
}

void SessionPasswords::setPassword(const QString& account, const QString& password)
{
    const std::lock_guard lock(m_mutex);
    // An empty password means forget the account, so no empty entries are kept.
    if (password.isEmpty()) {
        m_passwords.remove(account);
    } else {
        m_passwords.insert(account, password);
    }
}
