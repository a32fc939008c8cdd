#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// OpenSSH's sshd on a free loopback port, with a host key of its own and a throwaway
// account (made with useradd, removed again with userdel) whose home is a temporary
// folder. It needs root; error() says why it could not start.
class SshTestServer
{
public:
    static constexpr const char* Password = "Cl@ve de prueba,1";

    // sftpSubsystem: sshd's command for SFTP, internal-sftp by default (with -P to refuse requests);
    // extraConfig: further lines of sshd_config.
    explicit SshTestServer(const QByteArray& sftpSubsystem = "internal-sftp", const QByteArray& extraConfig = {});
    ~SshTestServer();
    SshTestServer(const SshTestServer&) = delete;
    SshTestServer& operator=(const SshTestServer&) = delete;

    const QString& error() const { return m_error; }
    int port() const { return m_port; }
    const QString& user() const { return m_user; }
    // "127.0.0.1:<port>".
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString home() const { return m_folder.filePath(QStringLiteral("home")); }
    // The known_hosts line of the server's key, or of a key it does not have.
    QByteArray knownHostsLine() const { return m_knownHostsLine; }
    QByteArray otherKnownHostsLine() const { return m_otherKnownHostsLine; }
    // The server's key fingerprint as ssh-keygen shows it ("SHA256:...").
    const QString& fingerprint() const { return m_fingerprint; }

    // Makes a client key pair in folder/id_ed25519 that the account accepts.
    bool authorizeNewKey(const QString& folder) const;
    // Writes a file under home(), owned by the account (folders too).
    bool writeFile(const QString& relativePath, const QByteArray& bytes) const;
    QByteArray readFile(const QString& relativePath) const;

private:
    QTemporaryDir m_folder;
    QProcess m_sshd;
    QString m_user;
    bool m_userMade = false;
    int m_port = 0;
    QByteArray m_knownHostsLine;
    QByteArray m_otherKnownHostsLine;
    QString m_fingerprint;
    QString m_error;
};

// Runs a program to its end; its standard output, or nothing when it failed.
std::optional<QByteArray>
runProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {});
