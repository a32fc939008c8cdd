#pragma once

#include <QString>

// The desktop's password store, one password per account name.
class Keyring
{
public:
    enum class Result
    {
        Ok,
        NotFound,    // the keyring runs but holds nothing for the account
        Unavailable, // no keyring runs (no desktop session), or it refused
    };
    struct Entry
    {
        Result result = Result::Unavailable;
        QString password; // empty unless result is Ok
    };

    virtual ~Keyring() = default;
    // The password kept for account.
    virtual Entry readPassword(const QString& account) = 0;
    // Keeps password for account, replacing what was kept. Ok, or Unavailable.
    virtual Result writePassword(const QString& account, const QString& password) = 0;
    // Forgets the password of account. Ok (also when there was none), or Unavailable.
    virtual Result deletePassword(const QString& account) = 0;
};
