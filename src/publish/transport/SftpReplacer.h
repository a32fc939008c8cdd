#pragma once

#include "FtpStatus.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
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

// One file of SftpReplacer::uploadAll: the local file and the remote path it is stored under.
struct SftpUpload
{
    QString remote;
    QString local;
};

// A second SSH connection that speaks just enough SFTP for what libcurl's SFTP cannot do:
// replace a file by renaming another over it in one step, through OpenSSH's
// "posix-rename@openssh.com" extension (plain SFTP renames refuse an existing target, and
// deleting it first leaves the name missing for a moment); and upload many files with their
// requests in flight together, where libcurl waits for each reply before the next request,
// three round trips a file. Over libssh; not for several threads at once.
class SftpReplacer
{
public:
    // How a file of uploadAll ended, as it ends (index into the files).
    using UploadDone = std::function<void(int index, const FtpStatus& status)>;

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
    // True when open() succeeded: uploadAll can send files.
    bool canUpload() const;
    // Stores every local file under its remote path (replacing a file of that name; created
    // readable by all, rw-r--r--, as libcurl creates them), several files at once over this
    // one connection. done hears each file that was sent or refused; a local file missing or a
    // path the client refuses ends at once, with FtpError::FileNotFound or InvalidUrl, sending
    // nothing. While stop (may be empty) answers true no further file is started, and those in
    // flight are finished. With the cancel flag (may be null) set, or once the connection is
    // lost, the files not yet reported are left and the connection is closed. Returns false
    // when the connection was lost: the files done did not hear of may be partly written.
    bool uploadAll(const QList<SftpUpload>& files,
                   const UploadDone& done,
                   const std::function<bool()>& stop,
                   const std::atomic<bool>* cancelled);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
