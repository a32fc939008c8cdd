/*
 * Runs the Python FTP server as a child process and gives tests direct access to the folder it
 * serves. The constructor blocks until the script reports its port or startup fails, leaving
 * either a port or an error text behind. File helpers work on the disk under m_root, bypassing
 * FTP, so they can prepare or check what a client sees. closedLoopbackPort stands apart and serves
 * tests that need a refused connection.
 */
#include "FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

FtpTestServer::FtpTestServer(const QStringList& extraArguments)
{
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QStringList arguments{QStringLiteral(TESMAR_SOURCE_DIR "/tests/publish/ftp_test_server.py"),
                          QStringLiteral("--root"),
                          m_root.path(),
                          QStringLiteral("--user"),
                          QString::fromLatin1(User),
                          QStringLiteral("--password"),
                          QString::fromLatin1(Password)};
    arguments += extraArguments;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, which has pyftpdlib, whatever python3 comes first on PATH.
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("server did not start: ") + m_process.errorString();
        return;
    }
    // The script prints its port once it is listening.
    while (m_process.waitForReadyRead(15000) || m_process.canReadLine()) {
        // Output may arrive in pieces, so an incomplete line waits for more. The loop also drains
        // lines already buffered once waiting fails. The 15 seconds apply to each wait, not to the
        // whole startup.
        if (!m_process.canReadLine()) {
            continue;
        }
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("PORT ")) {
            // "PORT 2121" gives 2121; lines with another prefix are skipped.
            m_port = line.mid(5).toInt();
            return;
        }
    }
    m_error = QStringLiteral("server did not report its port");
}

FtpTestServer::~FtpTestServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waits for the process to end before m_root is destroyed and its folder removed.
        m_process.waitForFinished(5000);
    }
}

QString FtpTestServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

bool FtpTestServer::writeFile(const QString& relativePath, const QByteArray& bytes) const
{
    const QString path = m_root.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray FtpTestServer::readFile(const QString& relativePath) const
{
    QFile file(m_root.filePath(relativePath));
    // A missing file and an empty one look the same to the caller.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FtpTestServer::fileNames(const QString& relativeFolder) const
{
    return QDir(m_root.filePath(relativeFolder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

int closedLoopbackPort()
{
    // Bind a port, then close it: nothing listens there afterwards.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system to pick a free one, which getsockname then reads back. The
    // result stays 0 if any step fails.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}
