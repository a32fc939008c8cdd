/*
 * Turns each keyring call into a QtKeychain job and maps the job's error to a Keyring result. The
 * callback is connected before start() is called; when start() refuses, finished does not come and
 * the caller gives the Unavailable answer itself, at once.
 */
#include "QtKeychainKeyring.h"

#include <QCoreApplication>
#include <qt6keychain/keychain.h>

namespace {

// Starts the job; it deletes itself once it has answered. False when it cannot run at all.
bool start(QKeychain::Job* job)
{
    // Jobs answer through the application's event loop. A job that is not started would not delete
    // itself, so it is deleted here, and callers must not touch it after false.
    if (!QCoreApplication::instance()) {
        delete job;
        return false;
    }
    job->setAutoDelete(true);
    // Makes QtKeychain report an error when no keyring is there, in place of storing the password
    // as plain text.
    job->setInsecureFallback(false);
    job->start();
    return true;
}

} // namespace

QtKeychainKeyring::QtKeychainKeyring(QString service)
    : m_service(std::move(service))
{}

void QtKeychainKeyring::readPassword(const QString& account, std::function<void(Entry)> done)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        switch (read->error()) {
        case QKeychain::NoError:
            done({Result::Ok, read->textData()});
            break;
        case QKeychain::EntryNotFound:
            done({Result::NotFound, {}});
            break;
        default:
            // A default Entry is Unavailable with an empty password, so other errors, such as
            // refused access, look like a missing keyring.
            done({});
        }
    });
    if (!start(job)) {
        done({});
    }
}

void QtKeychainKeyring::writePassword(const QString& account, const QString& password, std::function<void(Result)> done)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(account);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
        done(finished->error() == QKeychain::NoError ? Result::Ok : Result::Unavailable);
    });
    if (!start(job)) {
        done(Result::Unavailable);
    }
}

void QtKeychainKeyring::deletePassword(const QString& account)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(account);
    // Nothing is connected and the result is dropped, so a failed deletion goes unnoticed.
    start(job);
}
