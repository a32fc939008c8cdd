#pragma once

#include "transport/FtpAccount.h"
#include "transport/FtpClient.h"
#include "Pause.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// What a fake session was asked to do, one line per call, shared with the test.
struct FakeFtpLog
{
    QStringList calls;
    QStringList remoteNames;                   // what listNames answers
    std::map<QString, QByteArray> remoteFiles; // what getfile answers, by remote path; others are missing
    int failAt = 0;                            // 1-based call number that fails; 0 for none
    std::vector<int> failAlso;                 // further call numbers that fail
    FtpStatus failure = FtpStatus::failure(FtpError::ExtendedError, QByteArray("550 Denegado."));
    std::function<void(const QString& call)> onCall; // runs as each call is made
    std::vector<bool> knownLogins;                    // FtpAccount::knownLogin of every open
};

// FtpClient that records its calls and fails where the log says.
class FakeFtpClient : public FtpClient
{
public:
    explicit FakeFtpClient(std::shared_ptr<FakeFtpLog> log)
        : m_log(std::move(log))
    {}

    FtpStatus openFtpConnection(const FtpAccount& account) override
    {
        m_log->knownLogins.push_back(account.knownLogin);
        return call(QStringLiteral("open %1 %2 tls=%3").arg(account.server, account.user).arg(account.tlsRequired) +
                    (account.sftp ? QStringLiteral(" sftp") : QString()));
    }
    FtpStatus putfile(const QString& sMyRemote, const QString& sMyNew) override
    {
        return call(QStringLiteral("put %1 <- %2").arg(sMyRemote, sMyNew));
    }
    FtpStatus deletefile(const QString& sMyRemote) override { return call(QStringLiteral("delete ") + sMyRemote); }
    FtpStatus renamefile(const QString& sMyRemote, const QString& sNewName) override
    {
        return call(QStringLiteral("rename %1 -> %2").arg(sMyRemote, sNewName));
    }
    FtpListing listNames(const QString& sFolder) override
    {
        FtpListing listing{call(QStringLiteral("list ") + sFolder), {}};
        if (listing.status) {
            listing.names = m_log->remoteNames;
        }
        return listing;
    }
    FtpDownload getfile(const QString& sMyRemote) override
    {
        FtpDownload download{call(QStringLiteral("get ") + sMyRemote), {}};
        const auto it = m_log->remoteFiles.find(sMyRemote);
        if (download.status && it == m_log->remoteFiles.end()) {
            download.status = FtpStatus::failure(FtpError::ExtendedError, QByteArray("550 No existe."));
        } else if (download.status) {
            download.contents = it->second;
        }
        return download;
    }
    FtpStatus makefolder(const QString& sMyRemote) override { return call(QStringLiteral("mkdir ") + sMyRemote); }
    void Endcon() override { m_log->calls.append(QStringLiteral("close")); }

private:
    FtpStatus call(const QString& line)
    {
        m_log->calls.append(line);
        if (m_log->onCall) {
            m_log->onCall(line);
        }
        const int n = static_cast<int>(m_log->calls.size());
        const bool fails =
            n == m_log->failAt || std::find(m_log->failAlso.begin(), m_log->failAlso.end(), n) != m_log->failAlso.end();
        return fails ? m_log->failure : FtpStatus::ok();
    }

    std::shared_ptr<FakeFtpLog> m_log;
};

inline FtpClientFactory fakeFactory(std::shared_ptr<FakeFtpLog> log)
{
    return
        [log](const std::atomic<bool>&) -> std::unique_ptr<FtpClient> { return std::make_unique<FakeFtpClient>(log); };
}

// Pause that returns at once and remembers what it was asked to wait; onWait runs at each wait.
class RecordingPause : public Pause
{
public:
    void wait(int lWaitMilliseconds) override
    {
        waits.push_back(lWaitMilliseconds);
        if (onWait) {
            onWait(static_cast<int>(waits.size()));
        }
    }
    std::vector<int> waits;
    std::function<void(int)> onWait;
};
