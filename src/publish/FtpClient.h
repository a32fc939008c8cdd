#pragma once

#include "FtpStatus.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

struct FtpAccount;

// Names found in a remote folder, or the failure that kept them from being read.
struct FtpListing
{
    FtpStatus status;
    QStringList names;
};

// The contents of a remote file, or the failure that kept them from being read.
struct FtpDownload
{
    FtpStatus status;
    QByteArray contents;
};

// An FTP session: one login whose control connection serves every later call until
// Endcon. Passive mode and binary transfers throughout. Remote paths are sent as
// given (absolute or relative to the login folder); a path holding a control
// character is refused with FtpError::InvalidUrl and never reaches the server.
// Calls block; one session is used by one thread at a time.
class FtpClient
{
public:
    virtual ~FtpClient() = default;

    // Connects and logs in. On failure the session stays closed and the status says why.
    virtual FtpStatus openFtpConnection(const FtpAccount& account) = 0;
    // Stores the local file sMyNew under the remote path sMyRemote, replacing a remote file of that name.
    virtual FtpStatus putfile(const QString& sMyRemote, const QString& sMyNew) = 0;
    // Deletes the remote file sMyRemote.
    virtual FtpStatus deletefile(const QString& sMyRemote) = 0;
    // Renames the remote file sMyRemote to sNewName (a bare name) in the same folder, replacing
    // a file of that name where the server allows it.
    virtual FtpStatus renamefile(const QString& sMyRemote, const QString& sNewName) = 0;
    // The names the server lists in the remote folder sFolder, as it sends them (no
    // filtering; names that are not valid UTF-8 are left out since they cannot be addressed).
    // The listing comes in text mode, so a line ends at CR LF, LF or a lone CR.
    virtual FtpListing listNames(const QString& sFolder) = 0;
    // The contents of the remote file sMyRemote; files over 16 MiB fail with FtpError::InternalError.
    virtual FtpDownload getfile(const QString& sMyRemote) = 0;
    // Closes the session; a later call needs a new openFtpConnection. Closing twice does nothing.
    virtual void Endcon() = 0;
};

// Makes the session of one run; nullptr when no session can be had at all. The flag
// turns true when the run is being abandoned: a call in progress then ends soon
// with FtpError::OperationCancelled. It outlives the session.
using FtpClientFactory = std::function<std::unique_ptr<FtpClient>(const std::atomic<bool>& cancelled)>;
