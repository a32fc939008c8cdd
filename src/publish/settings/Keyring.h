#pragma once

#include <QString>

#include <functional>

// The desktop's password store, one password per account name. Calls return at once; the
// answer comes later through the callback, on the caller's thread, once its event loop runs
// (a fake may answer at once).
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
    virtual void readPassword(const QString& account, std::function<void(Entry)> done) = 0;
    // Keeps password for account, replacing what was kept. Ok, or Unavailable.
    virtual void writePassword(const QString& account, const QString& password, std::function<void(Result)> done) = 0;
    // Forgets the password of account (nothing is said of the outcome).
    virtual void deletePassword(const QString& account) = 0;
};
