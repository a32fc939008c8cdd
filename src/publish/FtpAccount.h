#pragma once

#include <QString>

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
};
