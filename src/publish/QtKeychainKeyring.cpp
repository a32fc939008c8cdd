/*
 * Turns QtKeychain's asynchronous jobs into blocking calls. The password methods build a job on
 * the stack under m_service, runJob spins a local event loop until it has finished, and the job's
 * error is then mapped to a Result.
 */
#include "QtKeychainKeyring.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

// Starts the job and waits for it to finish. False when it could not run at all.
bool runJob(QKeychain::Job& job)
{
    if (!QCoreApplication::instance()) {
        return false;
    }
    // The job lives on the caller's stack, so QtKeychain must not delete it once it has finished.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Clicks and keys are held back while waiting, so the operator cannot start something else
    // from inside this call.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return true;
}

} // namespace

QtKeychainKeyring::QtKeychainKeyring(QString service)
    : m_service(std::move(service))
{}

Keyring::Entry QtKeychainKeyring::readPassword(const QString& account)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(account);
    if (!runJob(job)) {
        return {};
    }
    switch (job.error()) {
    case QKeychain::NoError:
        return {Result::Ok, job.textData()};
    case QKeychain::EntryNotFound:
        return {Result::NotFound, {}};
    default:
        return {};
    }
}

Keyring::Result QtKeychainKeyring::writePassword(const QString& account, const QString& password)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(account);
    job.setTextData(password);
    return runJob(job) && job.error() == QKeychain::NoError ? Result::Ok : Result::Unavailable;
}

Keyring::Result QtKeychainKeyring::deletePassword(const QString& account)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(account);
    if (!runJob(job)) {
        return Result::Unavailable;
    }
    // An entry that was not there counts as deleted: the wanted state is reached either way.
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound ? Result::Ok
                                                                                         : Result::Unavailable;
}
