#pragma once

#include <QString>

#include <optional>

// The installation's publishing account, shown as the initial texts of the publishing form.
struct PublishSettings
{
    QString server; // host, or host:port
    QString user = QStringLiteral("tesmarcar");
    QString password; // empty: the host's entry in ~/.netrc
    QString remoteFolder = QStringLiteral("/torvane");
    bool tlsRequired = false;      // refuse servers that do not offer TLS
    bool onlyChanges = true;       // upload only new and changed photos
    QString certificateFile;       // PEM file of the certificate to trust for the server; empty: the system's
    bool rememberPassword = false; // keep the password in the settings file when no keyring holds it
    bool sftp = false;             // SFTP (SSH) in place of FTP
    bool knownLogin = false;       // not stored: this server, user and password logged in before
    // Publish the dealer's web site with the catalog, as the operator last chose; nothing until the operator
    // chooses (the form then ticks it once the dealer's data names the dealer).
    std::optional<bool> publishSite;
};
