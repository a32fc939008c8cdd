#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A loopback FTP server (ftp_test_server.py) serving a temporary folder of its own to
// one user, for the lifetime of the object.
class FtpTestServer
{
public:
    static constexpr const char* User = "publicador";
    static constexpr const char* Password = "clave-de-prueba";

    // extraArguments: fault options of ftp_test_server.py (--drop-on NAME, --nlst FILE...).
    explicit FtpTestServer(const QStringList& extraArguments = {});
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Empty when the server is up; otherwise what went wrong.
    const QString& error() const { return m_error; }
    int port() const { return m_port; }
    // "127.0.0.1:<port>", as typed in the server box.
    QString address() const;
    // The folder the user sees as "/".
    QString root() const { return m_root.path(); }

    // Writes a file under root() (folders created); false on failure.
    bool writeFile(const QString& relativePath, const QByteArray& bytes) const;
    // Contents of a file under root(); empty when missing.
    QByteArray readFile(const QString& relativePath) const;
    // Sorted names of the files in a folder under root().
    QStringList fileNames(const QString& relativeFolder) const;

private:
    QTemporaryDir m_root;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

// A loopback TCP port with nothing listening on it.
int closedLoopbackPort();
