#pragma once

#include "CurlSftpClient.h"
#include "FtpClient.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// Limits and trust settings of CurlFtpClient.
struct CurlFtpOptions
{
    int connectTimeoutSeconds = 30;  // resolving and connecting, login included
    int responseTimeoutSeconds = 60; // waiting for one server reply
    int stallSeconds = 60;           // a transfer moving no data this long is abandoned
    QString caFile;                  // trusted certificates (PEM); empty: the system's
    QString netrcFile;               // empty: ~/.netrc
    QString sshFolder;               // SFTP: the user's keys and known_hosts; empty: ~/.ssh
    HostKeyQuestion confirmHostKey;  // SFTP: asked about an unknown host key; empty: refused
    int connections = 3;             // control (FTP) or SSH (SFTP) connections a batch may use at once
};

// FtpClient over libcurl. A session keeps up to CurlFtpOptions::connections control
// connections, each reused by every later call (libcurl logs in again by itself should
// the server have dropped one): single calls go to one already in the file's folder,
// and runTogether spreads its requests over all of them. The extra connections log in
// with the first when FtpAccount::knownLogin says the login works, otherwise when a
// batch first needs them; one the server refuses is given up and its request run on
// another. Transfers are passive (EPSV, then PASV) and binary; the client changes into
// a file's folder with one CWD and skips it when the folder is the previous call's on
// that connection. Explicit TLS (AUTH TLS) is asked for and used whenever the
// server offers it, with the certificate and host name verified; with
// FtpAccount::tlsRequired a server that does not offer it is refused. No proxy is
// used. Nothing is logged; the password is handed to libcurl and nowhere else.
// An SFTP account (FtpAccount::sftp, or "sftp://" before the server) is served by a
// CurlSftpClient made at login.
//
// libcurl failures map onto the error codes of ftp.h as follows:
//   name not resolved (CURLE_COULDNT_RESOLVE_HOST/PROXY)           12007
//   connection refused or unreachable (COULDNT_CONNECT,
//     FTP_CANT_GET_HOST)                                           12029
//   timed out: connect, server reply, or no data for the stall
//     time (OPERATION_TIMEDOUT, FTP_ACCEPT_TIMEOUT)                12002
//   the server refused with a reply: login denied, access denied,
//     folder or file not found, quote command refused, upload
//     refused, disk full, bad PASV
//     or PASS reply...                                             12003, with the reply
//   greeting or reply that is not FTP (FTP_WEIRD_SERVER_REPLY)     12015
//   connection lost (SEND_ERROR, RECV_ERROR, GOT_NOTHING,
//     PARTIAL_FILE)                                                12030, or 12031 when reset
//   host text that is not a host[:port], control character in a
//     path (URL_MALFORMAT)                                         12005
//   unsupported protocol                                           12006
//   TLS required but not offered by the server (USE_SSL_FAILED)     13001
//   TLS certificate not trusted (PEER_FAILED_VERIFICATION)         12045
//   other TLS failures (SSL_CONNECT_ERROR, SSL_CACERT_BADFILE...)  12157
//   abandoned through the cancel flag (ABORTED_BY_CALLBACK)        12017
//   no handle could be made (FAILED_INIT)                          12001
//   local file missing or not a plain file                         2
//   local file unreadable (READ_ERROR)                             30
//   call while no session is open                                  12019
//   anything else                                                  12004
class CurlFtpClient : public FtpClient
{
public:
    // The host part of FtpAccount::server.
    struct ServerAddress
    {
        QString host; // without brackets for IPv6
        int port = 21;
    };

    // cancelled (may be null) is read during every call; it must outlive the client.
    explicit CurlFtpClient(const std::atomic<bool>* cancelled = nullptr, CurlFtpOptions options = {});
    ~CurlFtpClient() override;
    CurlFtpClient(const CurlFtpClient&) = delete;
    CurlFtpClient& operator=(const CurlFtpClient&) = delete;

    FtpStatus openFtpConnection(const FtpAccount& account) override;
    FtpStatus putfile(const QString& sMyRemote, const QString& sMyNew) override;
    FtpStatus deletefile(const QString& sMyRemote) override;
    FtpStatus renamefile(const QString& sMyRemote, const QString& sNewName) override;
    FtpListing listNames(const QString& sFolder) override;
    FtpDownload getfile(const QString& sMyRemote) override;
    FtpStatus makefolder(const QString& sMyRemote) override;
    void Endcon() override;
    bool replacedInTwoSteps() const override;
    // Runs the requests over up to CurlFtpOptions::connections control connections at once.
    QList<FtpReply> runTogether(const QList<FtpRequest>& requests, const FtpBatchHooks& hooks = {}) override;

    // Reads "host", "host:port", "[v6]:port", "[v6]" or a bare IPv6 address, blanks around
    // ignored. Nothing when the text is empty, the port is not 1..65535, or the host holds
    // a character no host name has ("/", "@", blanks, control characters...).
    static std::optional<ServerAddress> parseServer(const QString& text);

    // The error code of ftp.h for a libcurl result (a CURLcode) and the system error
    // number libcurl saw with it.
    static int errorCodeFor(int curlCode, long osErrno);

    // Factory of sessions with these options, for PublishRun and frmFtp.
    static FtpClientFactory factory(CurlFtpOptions options = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
