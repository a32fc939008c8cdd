#include "PgTestServer.h"

#include "PgConnection.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// A port nobody listens on right now.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

QString findBinaries()
{
    for (const QString& version : {QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("17")}) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        if (QFile::exists(bin + QStringLiteral("/initdb"))) {
            return bin;
        }
    }
    return QString();
}

// The server's process id from its pid file; 0 when there is none.
pid_t serverPid(const QString& data)
{
    QFile file(data + QStringLiteral("/postmaster.pid"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return static_cast<pid_t>(file.readLine().trimmed().toLong());
}

} // namespace

PgTestServer::PgTestServer(Tls tls)
    : m_tls(tls)
{
    m_bin = findBinaries();
    if (m_bin.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL is not installed (apt-get install postgresql)");
        return;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString root = m_folder.path();
    m_data = root + QStringLiteral("/data");
    const QString passwordFile = root + QStringLiteral("/clave");
    QFile secret(passwordFile);
    if (!secret.open(QIODevice::WriteOnly) || secret.write(password().toUtf8() + '\n') <= 0) {
        m_error = QStringLiteral("cannot write the password file");
        return;
    }
    secret.close();
    if (::geteuid() == 0) {
        for (const QString& path : {root, passwordFile}) {
            if (::chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0) {
                m_error = QStringLiteral("cannot hand the folder to nobody");
                return;
            }
        }
    }
    if (!run({m_bin + QStringLiteral("/initdb"),
              QStringLiteral("-D"),
              m_data,
              QStringLiteral("-U"),
              user(),
              QStringLiteral("--pwfile=") + passwordFile,
              QStringLiteral("--auth-host=scram-sha-256"),
              QStringLiteral("--auth-local=trust"),
              QStringLiteral("-E"),
              QStringLiteral("UTF8"),
              QStringLiteral("--no-locale"),
              QStringLiteral("--no-sync")})) {
        m_error = QStringLiteral("initdb failed");
        return;
    }
    if (m_tls == Tls::On && !makeCertificates()) {
        m_error = QStringLiteral("openssl could not make the certificates (apt-get install openssl)");
        return;
    }
    m_port = freePort();
    start();
}

bool PgTestServer::makeCertificates()
{
    const QString root = m_folder.path();
    const auto file = [&root](const char* name) -> QString { return root + QLatin1Char('/') + QLatin1String(name); };
    QFile extensions(file("servidor.ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName = IP:127.0.0.1, DNS:localhost\n") <= 0) {
        return false;
    }
    extensions.close();
    const QString openssl = QStringLiteral("/usr/bin/openssl");
    // Elliptic-curve keys: made in a moment.
    const QStringList newKey{QStringLiteral("-newkey"),
                             QStringLiteral("ec"),
                             QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"),
                             QStringLiteral("-nodes")};
    const auto authority = [&](const char* key, const char* pem, const char* name) {
        return run(QStringList{openssl, QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
                   QStringList{QStringLiteral("-keyout"),
                               file(key),
                               QStringLiteral("-out"),
                               file(pem),
                               QStringLiteral("-days"),
                               QStringLiteral("2"),
                               QStringLiteral("-subj"),
                               QStringLiteral("/CN=") + QLatin1String(name)});
    };
    const bool made =
        authority("ca.key", "ca.pem", "Autoridad de prueba") && authority("otra-ca.key", "otra-ca.pem", "Otra autoridad") &&
        run(QStringList{openssl, QStringLiteral("req")} + newKey +
            QStringList{QStringLiteral("-keyout"),
                        file("servidor.key"),
                        QStringLiteral("-out"),
                        file("servidor.csr"),
                        QStringLiteral("-subj"),
                        QStringLiteral("/CN=localhost")}) &&
        run({openssl,
             QStringLiteral("x509"),
             QStringLiteral("-req"),
             QStringLiteral("-in"),
             file("servidor.csr"),
             QStringLiteral("-CA"),
             file("ca.pem"),
             QStringLiteral("-CAkey"),
             file("ca.key"),
             QStringLiteral("-CAcreateserial"),
             QStringLiteral("-days"),
             QStringLiteral("2"),
             QStringLiteral("-extfile"),
             file("servidor.ext"),
             QStringLiteral("-out"),
             file("servidor.crt")});
    // The server refuses a key others may read.
    return made && QFile::setPermissions(file("servidor.key"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

PgTestServer::~PgTestServer()
{
    stop();
}

bool PgTestServer::run(const QStringList& command)
{
    std::vector<QByteArray> arguments;
    for (const QString& argument : command) {
        arguments.push_back(QFile::encodeName(argument));
    }
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const QByteArray log = QFile::encodeName(m_folder.path() + QStringLiteral("/salida.log"));
    const bool root = ::geteuid() == 0;
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        const int out = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PgTestServer::start()
{
    QString options = QStringLiteral("-h 127.0.0.1 -p %1 -k %2 -c fsync=off -c full_page_writes=off")
                          .arg(m_port)
                          .arg(m_folder.path());
    if (m_tls == Tls::On) {
        options += QStringLiteral(" -c ssl=on -c ssl_cert_file=%1/servidor.crt -c ssl_key_file=%1/servidor.key")
                       .arg(m_folder.path());
    }
    m_running = run({m_bin + QStringLiteral("/pg_ctl"),
                     QStringLiteral("-D"),
                     m_data,
                     QStringLiteral("-w"),
                     QStringLiteral("-t"),
                     QStringLiteral("60"),
                     QStringLiteral("-l"),
                     m_folder.path() + QStringLiteral("/servidor.log"),
                     QStringLiteral("-o"),
                     options,
                     QStringLiteral("start")});
    if (!m_running) {
        m_error = QStringLiteral("pg_ctl start failed");
    }
    return m_running;
}

bool PgTestServer::stop()
{
    const pid_t pid = m_data.isEmpty() ? 0 : serverPid(m_data);
    m_running = false;
    if (pid <= 0) {
        return false;
    }
    ::kill(pid, SIGINT);
    for (int i = 0; i < 600; ++i) {
        if (::kill(pid, 0) != 0) {
            return true;
        }
        QThread::msleep(50);
    }
    ::kill(pid, SIGKILL);
    return false;
}

ServerAddress PgTestServer::newDatabase()
{
    const QString name = QStringLiteral("catalogo%1").arg(++m_databases);
    runSql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ") + name);
    ServerAddress address;
    address.user = user();
    address.host = QStringLiteral("127.0.0.1");
    address.port = m_port;
    address.database = name;
    return address;
}

bool PgTestServer::runSql(const QString& database, const QString& sql)
{
    ServerAddress address;
    address.user = user();
    address.host = QStringLiteral("127.0.0.1");
    address.port = m_port;
    address.database = database;
    PgConnection connection;
    if (!connection.connect(address, password(), QStringLiteral("pruebas"))) {
        m_error = connection.lastError();
        return false;
    }
    const PgResult result = connection.exec(sql.toUtf8().constData());
    if (!result.ok()) {
        m_error = result.error();
    }
    return result.ok();
}
