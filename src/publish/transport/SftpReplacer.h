#pragma once

#include "FtpStatus.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Where and as whom SftpReplacer logs in: what the libcurl session used.
struct SftpReplacerLogin
{
    QString host; // without brackets for IPv6
    int port = 22;
    QString user;
    QString password;       // empty: the key only
    QString privateKeyFile; // empty: the password only
    QString knownHostsFile; // the server's key must be in it already
    int timeoutSeconds = 30;
};

// A second SSH connection that speaks just enough SFTP to replace a file by renaming another
// over it in one step, through OpenSSH's "posix-rename@openssh.com" extension, which
// libcurl's SFTP cannot send: plain SFTP renames refuse an existing target, and deleting it
// first leaves the name missing for a moment. Over libssh; not for several threads at once.
class SftpReplacer
{
public:
    SftpReplacer();
    ~SftpReplacer();
    SftpReplacer(const SftpReplacer&) = delete;
    SftpReplacer& operator=(const SftpReplacer&) = delete;

    // Connects, checks the host key against known_hosts (only a match is accepted: the
    // questions were settled by the first connection), logs in and starts SFTP. False on any
    // failure; the replacer is then unusable.
    bool open(const SftpReplacerLogin& login);
    // True when open() succeeded and the server offers the extension.
    bool canReplace() const;
    // Renames from over to (full remote paths as the server reads them, relative ones from the
    // login folder), replacing a file there in one step. Fails with FtpError::ExtendedError and
    // a Spanish text when the server refuses, FtpError::ConnectionAborted when the connection is
    // lost, FtpError::IncorrectHandleState when canReplace() is false.
    FtpStatus replace(const QString& from, const QString& to);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
