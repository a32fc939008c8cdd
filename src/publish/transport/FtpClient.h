#pragma once

#include "FtpStatus.h"

#include <QByteArray>
#include <QList>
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

// One request of a batch (FtpClient::runTogether).
struct FtpRequest
{
    enum class Kind
    {
        Put,    // remote: the path to store under; argument: the local file
        Rename, // remote: the file; argument: its new bare name in the same folder
        Delete, // remote: the file
        List,   // remote: the folder
        Get,    // remote: the file
        MakeFolder, // remote: the folder to create (its parent must exist)
    };
    Kind kind = Kind::Put;
    QString remote;
    QString argument;
};

// What became of one request of a batch.
struct FtpReply
{
    bool performed = false; // false: never started, because the batch was stopped or cancelled first
    FtpStatus status = FtpStatus::failure(FtpError::OperationCancelled);
    QStringList names;   // List
    QByteArray contents; // Get
};

// How a batch goes while it runs: done is told, on the thread that ran the batch, of each
// request that was performed as it ends (index into the batch); while stop (asked from any
// thread) answers true no further request is started.
struct FtpBatchHooks
{
    std::function<void(int index, const FtpReply& reply)> done;
    std::function<bool()> stop;
};

// An FTP session: one login whose connection (or connections) serve every later call
// until Endcon. Passive mode and binary transfers throughout. Remote paths are sent as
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
    // Creates the remote folder sMyRemote, whose parent must exist.
    virtual FtpStatus makefolder(const QString& sMyRemote) = 0;
    // Closes the session; a later call needs a new openFtpConnection. Closing twice does nothing.
    virtual void Endcon() = 0;
    // True when a rename of this session replaced an existing file by deleting it first (the
    // server cannot rename over a file in one step), so that the name was briefly missing.
    virtual bool replacedInTwoSteps() const { return false; }

    // Runs requests that do not depend on one another; a session may run several at the same
    // time over more than one connection, in any order. The replies come in the order of the
    // requests. This default runs them one after another in order, through the calls above.
    virtual QList<FtpReply> runTogether(const QList<FtpRequest>& requests, const FtpBatchHooks& hooks = {});

protected:
    // One request through the single calls above.
    FtpReply runOne(const FtpRequest& request);
};

// Makes the session of one run; nullptr when no session can be had at all. The flag
// turns true when the run is being abandoned: a call in progress then ends soon
// with FtpError::OperationCancelled. It outlives the session.
using FtpClientFactory = std::function<std::unique_ptr<FtpClient>(const std::atomic<bool>& cancelled)>;
