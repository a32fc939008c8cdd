#pragma once

#include <QString>

#include <optional>

// Where a catalog kept on a PostgreSQL server lives: "postgresql://usuario@servidor:5432/base", optionally followed
// by "?certificado=/ruta/ca.pem" (the certificate authority to verify the server against; the connection then
// demands TLS with the host name checked). The password is never part of an address: it comes from the keyring or
// from PostgreSQL's own ~/.pgpass.
struct ServerAddress
{
    QString user;
    QString host;
    int port = 5432;
    QString database;
    // A PEM file of the authority that signed the server's certificate; empty for none.
    QString certificate;

    // Whether text is meant as a server address (it starts with "postgresql://" or "postgres://") rather than a
    // file path.
    static bool looksLikeAddress(const QString& text);
    // The address text names; nullopt, with a Spanish reason in error, when it is not a usable address (a password
    // in it, a missing user, host or database, a bad port, an unknown option).
    static std::optional<ServerAddress> parse(const QString& text, QString* error = nullptr);

    // The address as the operator writes it, without the certificate option.
    QString display() const;
    // The name the password is kept under in the keyring.
    QString keyringAccount() const;

    bool operator==(const ServerAddress&) const = default;
};
