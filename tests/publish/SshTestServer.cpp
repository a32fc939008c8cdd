/*
 * Runs a real sshd on loopback for tests and takes it down again. The constructor does the whole
 * setup in order: keys, account, configuration, start, then polling the port. At the first step
 * that fails it leaves a text in m_error and returns, so callers look at error() before using the
 * server. The other methods change or read files below m_folder, which sshd and the account see
 * without a restart. The destructor also cleans up after a setup that stopped halfway.
 */
#include "SshTestServer.h"

#include "FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

// Waits at most 10 s for the start and 30 s for the end. A timeout, a crash and a nonzero exit
// code all give nullopt, so an empty QByteArray still means success.
std::optional<QByteArray> runProgram(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        return std::nullopt;
    }
    process.write(input);
    // Ends the program's standard input; chpasswd reads its lines until end of file and would
    // otherwise run into the 30 s limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

namespace {

bool makeKey(const QString& path)
{
    return runProgram(QStringLiteral("/usr/bin/ssh-keygen"),
                      {QStringLiteral("-q"),
                       QStringLiteral("-t"),
                       QStringLiteral("ed25519"),
                       QStringLiteral("-N"),
                       QString(),
                       QStringLiteral("-f"),
                       path})
        .has_value();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool listens(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

} // namespace

SshTestServer::SshTestServer(const QByteArray& sftpSubsystem, const QByteArray& extraConfig)
{
    if (::geteuid() != 0) {
        m_error = QStringLiteral("sshd needs root to log a test account in");
        return;
    }
    if (!QFileInfo(QStringLiteral("/usr/sbin/sshd")).isExecutable()) {
        m_error = QStringLiteral("/usr/sbin/sshd is not installed");
        return;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The account must be able to walk into its home below this folder.
    QFile::setPermissions(m_folder.path(),
                          QFile::permissions(m_folder.path()) | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                              QFile::ExeGroup);
    const QString hostKey = m_folder.filePath(QStringLiteral("host_key"));
    // sshd is not given this key; it only yields a known_hosts line that does not match the
    // server.
    const QString otherKey = m_folder.filePath(QStringLiteral("other_key"));
    if (!makeKey(hostKey) || !makeKey(otherKey)) {
        m_error = QStringLiteral("ssh-keygen failed");
        return;
    }
    m_port = closedLoopbackPort();
    const QByteArray hostName = "[127.0.0.1]:" + QByteArray::number(m_port) + ' ';
    // A .pub line reads type, key, comment; the first two are what known_hosts needs after the
    // host name.
    const auto publicPart = [](const QByteArray& line) { return line.split(' ').mid(0, 2).join(' '); };
    m_knownHostsLine = hostName + publicPart(readAll(hostKey + QStringLiteral(".pub"))) + '\n';
    m_otherKnownHostsLine = hostName + publicPart(readAll(otherKey + QStringLiteral(".pub"))) + '\n';
    const auto listed = runProgram(QStringLiteral("/usr/bin/ssh-keygen"),
                                   {QStringLiteral("-l"), QStringLiteral("-f"), hostKey + QStringLiteral(".pub")});
    // ssh-keygen -l prints the key size first and the fingerprint second, hence at(1). If the
    // listing fails, the fingerprint stays empty and the setup goes on.
    if (listed && listed->split(' ').size() > 1) {
        m_fingerprint = QString::fromLatin1(listed->split(' ').at(1));
    }

    static int made = 0; // several servers of one test program each have an account of their own
    m_user = QStringLiteral("tesmar%1x%2").arg(::getpid()).arg(made++);
    if (!runProgram(QStringLiteral("/usr/sbin/useradd"),
                    {QStringLiteral("-m"),
                     QStringLiteral("-d"),
                     home(),
                     QStringLiteral("-s"),
                     QStringLiteral("/bin/sh"),
                     m_user})) {
        m_error = QStringLiteral("useradd failed");
        return;
    }
    // Set before the password step, so that the destructor removes the account even when a later
    // step fails.
    m_userMade = true;
    if (!runProgram(QStringLiteral("/usr/sbin/chpasswd"), {}, m_user.toUtf8() + ':' + Password + '\n')) {
        m_error = QStringLiteral("chpasswd failed");
        return;
    }

    const QString authorized = m_folder.filePath(QStringLiteral("authorized_keys"));
    // Made empty now; authorizeNewKey() appends to it later. sshd reads it with the account's
    // rights, hence the read permission for others.
    writeAll(authorized, QByteArray());
    QFile::setPermissions(authorized, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    const QString config = m_folder.filePath(QStringLiteral("sshd_config"));
    // StrictModes no makes sshd accept a key file and home whose owner or modes it would otherwise
    // reject. extraConfig comes last, after a newline, so its first line does not run into
    // LogLevel.
    const QByteArray text = "Port " + QByteArray::number(m_port) +
                            "\nListenAddress 127.0.0.1\n"
                            "HostKey " +
                            hostKey.toUtf8() + "\nPidFile " + m_folder.filePath(QStringLiteral("sshd.pid")).toUtf8() +
                            "\nAuthorizedKeysFile " + authorized.toUtf8() +
                            "\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                            "PubkeyAuthentication yes\nStrictModes no\nAllowUsers " +
                            m_user.toUtf8() + "\nSubsystem sftp " + sftpSubsystem + "\nLogLevel ERROR\n" + extraConfig;
    if (!writeAll(config, text)) {
        m_error = QStringLiteral("cannot write sshd_config");
        return;
    }
    QDir().mkpath(QStringLiteral("/run/sshd")); // sshd's privilege separation folder
    m_sshd.setProcessChannelMode(QProcess::ForwardedChannels);
    // -D keeps sshd in the foreground, so m_sshd stays the listening process that the destructor
    // kills; -e sends its log to stderr, which the forwarded channels show among the test's
    // output.
    m_sshd.start(QStringLiteral("/usr/sbin/sshd"),
                 {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config});
    if (!m_sshd.waitForStarted(10000)) {
        m_error = QStringLiteral("sshd did not start");
        return;
    }
    // A hundred tries 50 ms apart give sshd about 5 s. The return after listens() is the one way
    // out of the constructor that leaves m_error empty.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (m_sshd.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("sshd ended at once");
            return;
        }
        if (listens(m_port)) {
            return;
        }
        QThread::msleep(50);
    }
    m_error = QStringLiteral("sshd does not listen");
}

SshTestServer::~SshTestServer()
{
    if (m_sshd.state() != QProcess::NotRunning) {
        m_sshd.kill();
        m_sshd.waitForFinished(5000);
    }
    if (m_userMade) {
        // userdel without -r leaves the home alone; it lies in m_folder, which removes it when the
        // members are destroyed after this body.
        runProgram(QStringLiteral("/usr/sbin/userdel"), {m_user});
    }
}

bool SshTestServer::authorizeNewKey(const QString& folder) const
{
    const QString key = folder + QStringLiteral("/id_ed25519");
    if (!makeKey(key)) {
        return false;
    }
    QFile authorized(m_folder.filePath(QStringLiteral("authorized_keys")));
    // Appending keeps earlier keys valid; an unreadable .pub file gives zero bytes and so counts
    // as a failure.
    return authorized.open(QIODevice::Append) && authorized.write(readAll(key + QStringLiteral(".pub"))) > 0;
}

bool SshTestServer::writeFile(const QString& relativePath, const QByteArray& bytes) const
{
    const passwd* account = ::getpwnam(m_user.toUtf8().constData());
    if (!account) {
        return false;
    }
    const QString path = home() + u'/' + relativePath;
    QString folder = home();
    // For "a/b/c.txt" mid(0, 2) leaves a and b. Each level is made and handed over on its own,
    // since a single mkpath() for the whole path would leave the upper folders owned by root.
    for (const QString& part : relativePath.split(u'/').mid(0, relativePath.count(u'/'))) {
        folder += u'/' + part;
        QDir().mkpath(folder);
        if (::chown(QFile::encodeName(folder).constData(), account->pw_uid, account->pw_gid) != 0) {
            return false;
        }
    }
    return writeAll(path, bytes) && ::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid) == 0;
}

QByteArray SshTestServer::readFile(const QString& relativePath) const
{
    return readAll(home() + u'/' + relativePath);
}
