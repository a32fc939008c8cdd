#pragma once

#include <QString>

#include <functional>

// Asked when an SFTP server shows a host key this computer does not know yet: host (as
// known_hosts names it, "[host]:port" off port 22), key type and SHA-256 fingerprint.
// True: trust it and remember it in known_hosts.
using HostKeyQuestion = std::function<bool(const QString& host, const QString& keyType, const QString& fingerprint)>;

// Asked when an SFTP server shows another key than the one known_hosts holds for it: host, key
// type, the stored key's fingerprint and the one shown now. True: replace the stored key.
using HostKeyChangeQuestion = std::function<bool(
    const QString& host, const QString& keyType, const QString& storedFingerprint, const QString& newFingerprint)>;

// Where and as whom a publishing run logs in.
struct FtpAccount
{
    // Host name or address, optionally followed by ":port" ("[v6-address]:port" for
    // IPv6); port 21 when none is given.
    QString server;
    QString user;
    // Empty: the password of the host's entry in ~/.netrc, when there is one.
    QString password;
    // True: refuse to log in unless the server agrees to encrypt the session (AUTH TLS).
    // False: encrypt when the server offers it, plain FTP otherwise.
    bool tlsRequired = false;
    // PEM file of the certificate (or its authority) to trust for this server, for a host with a
    // certificate of its own; empty: the system's trusted authorities.
    QString certificateFile = {};
    // True: SFTP (SSH) in place of FTP, port 22 unless given; the TLS fields then do not apply.
    // A server written "sftp://host[:port]" means SFTP too.
    bool sftp = false;
    // SFTP: asked about a host key known_hosts does not hold; empty: the client's own
    // question, and without one such a key is refused.
    HostKeyQuestion confirmHostKey = {};
    // True: this server, user and password have logged in before, so a session may open all
    // its connections at once; otherwise further connections wait for the first login.
    bool knownLogin = false;
    // SFTP: asked about a host key that differs from the stored one; empty: such a key is refused.
    HostKeyChangeQuestion confirmChangedKey = {};
};
