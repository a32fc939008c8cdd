#pragma once

#include "FtpAccount.h"
#include "FtpClient.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Where CurlSftpClient finds the user's keys and known hosts, and whom it asks about a new host key.
struct SftpOptions
{
    int connectTimeoutSeconds = 30;
    int stallSeconds = 60;
    QString sshFolder;          // holds id_ed25519, id_rsa and known_hosts; empty: ~/.ssh
    HostKeyQuestion confirmKey; // empty: an unknown host key is refused
    int connections = 3;        // SSH connections a batch of requests may use at once
};

// FtpClient over libcurl's SFTP: up to SftpOptions::connections SSH connections per client,
// each reused by every later call: single calls go to the first, runTogether spreads its
// requests over all of them; a batch of nothing but uploads goes instead, where it can, over
// the connection made for one-step renames (SftpReplacer), with many files in flight at once,
// and over the others should that connection be lost. The further connections log in with the first when
// FtpAccount::knownLogin says the login works, otherwise when a batch first needs them;
// one the server refuses is given up. The
// password, or else the user's key (id_ed25519, then id_rsa), logs in; the server's host key
// must match known_hosts. A rename over an existing file goes, where the server offers
// OpenSSH's one-step rename, through a further connection that sends it (SftpReplacer);
// otherwise the old file is deleted first (replacedInTwoSteps then says so). A key that changed is refused unless the account's question about a
// changed key agrees, which replaces the stored one; an unknown one is refused unless the
// question (the account's, else the options') agrees, and is then added to known_hosts. Relative remote paths are
// taken from the login folder, as over FTP.
//
// Failures use the codes of ftp.h: connection, name and timeout failures as over FTP; a
// refusal of the server (missing file, permission, failed rename...) is 12003 with a Spanish
// text in place of the server's reply; the host key and login failures have codes of their own.
class CurlSftpClient : public FtpClient
{
public:
    CurlSftpClient(const std::atomic<bool>* cancelled, SftpOptions options);
    ~CurlSftpClient() override;
    CurlSftpClient(const CurlSftpClient&) = delete;
    CurlSftpClient& operator=(const CurlSftpClient&) = delete;

    FtpStatus openFtpConnection(const FtpAccount& account) override;
    FtpStatus putfile(const QString& sMyRemote, const QString& sMyNew) override;
    FtpStatus deletefile(const QString& sMyRemote) override;
    FtpStatus renamefile(const QString& sMyRemote, const QString& sNewName) override;
    FtpListing listNames(const QString& sFolder) override;
    FtpDownload getfile(const QString& sMyRemote) override;
    FtpStatus makefolder(const QString& sMyRemote) override;
    void Endcon() override;
    QList<FtpReply> runTogether(const QList<FtpRequest>& requests, const FtpBatchHooks& hooks = {}) override;
    bool replacedInTwoSteps() const override;

    // "sftp://host[:port]" (any case, blanks around ignored): the host part; otherwise empty.
    static QString sftpServer(const QString& serverText);
    // OpenSSH's form of a key's fingerprint, "SHA256:" and the unpadded base64 of its hash.
    static QString fingerprint(const QByteArray& keyBlob);

private:
    // The batch over the SSH sessions, each taking the next request as its last one ends.
    QList<FtpReply> runOnSessions(const QList<FtpRequest>& requests, const FtpBatchHooks& hooks);

    struct Impl;
    std::unique_ptr<Impl> d;
};
