#pragma once

#include "ServerAddress.h"

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server of the tests' own: a fresh cluster made with initdb in a temporary folder and run with pg_ctl
// on a free port of 127.0.0.1, as an ordinary user (the user "nobody" when the tests run as the superuser). Logins
// over TCP need the password. Stopped by its process id when the object goes.
class PgTestServer
{
public:
    enum class Tls
    {
        Off,
        // TLS on, with a server certificate for 127.0.0.1 and localhost signed by a throwaway authority made with
        // openssl for this server alone (authority()); otherAuthority() signed nothing of it.
        On,
    };

    explicit PgTestServer(Tls tls = Tls::Off);
    ~PgTestServer();
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    // Whether the cluster was made and the server runs; error() says why not.
    bool running() const { return m_running; }
    const QString& error() const { return m_error; }

    // Stops the server (fast shutdown: sessions are cut) and waits until it is gone.
    bool stop();
    // Starts it again on the same port.
    bool start();

    int port() const { return m_port; }
    static QString user() { return QStringLiteral("tesmar"); }
    static QString password() { return QStringLiteral("clave de prueba"); }
    // Makes a new, empty database and returns its address.
    ServerAddress newDatabase();
    // The PEM files of the authority that signed the server's certificate, and of one that did not (Tls::On only).
    QString authority() const { return m_folder.filePath(QStringLiteral("ca.pem")); }
    QString otherAuthority() const { return m_folder.filePath(QStringLiteral("otra-ca.pem")); }

    // Runs SQL as the superuser in database (for setting up what the program would never do itself).
    bool runSql(const QString& database, const QString& sql);

private:
    bool run(const QStringList& command);
    bool makeCertificates();

    QTemporaryDir m_folder;
    QString m_bin;
    QString m_data;
    int m_port = 0;
    int m_databases = 0;
    bool m_running = false;
    Tls m_tls = Tls::Off;
    QString m_error;
};
