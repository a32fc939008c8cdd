#include "transport/CurlFtpClient.h"

#include "transport/FtpAccount.h"
#include "FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <numeric>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

FtpAccount accountOf(const FtpTestServer& server, bool knownLogin = false)
{
    FtpAccount account{
        server.address(), QString::fromLatin1(FtpTestServer::User), QString::fromLatin1(FtpTestServer::Password)};
    account.knownLogin = knownLogin;
    return account;
}

// count uploads of one small file made in local, to "/f<i>.jpg"; nothing when it cannot be made.
QList<FtpRequest> putsOfOneFile(const QTemporaryDir& local, int count)
{
    QFile file(local.filePath(QStringLiteral("a.jpg")));
    if (!file.open(QIODevice::WriteOnly) || file.write("foto") != 4) {
        return {};
    }
    QList<FtpRequest> batch;
    for (int i = 0; i < count; ++i) {
        batch.append({FtpRequest::Kind::Put, QStringLiteral("/f%1.jpg").arg(i), file.fileName()});
    }
    return batch;
}

TEST(CurlFtpClientParseServer, ReadsHostAndPort)
{
    struct Case
    {
        const char* text;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"ftp.example.com", "ftp.example.com", 21},
        {"  ftp.example.com  ", "ftp.example.com", 21},
        {"ftp.example.com:2121", "ftp.example.com", 2121},
        {"127.0.0.1:65535", "127.0.0.1", 65535},
        {"mi_servidor-1", "mi_servidor-1", 21},
        {"[::1]:2121", "::1", 2121},
        {"[fe80::1%eth0]", "fe80::1%eth0", 21},
        {"::1", "::1", 21},
        {"servidor.ñandú.es", "servidor.ñandú.es", 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = CurlFtpClient::parseServer(QString::fromUtf8(c.text));
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->host, QString::fromUtf8(c.host));
        EXPECT_EQ(address->port, c.port);
    }
}

TEST(CurlFtpClientParseServer_error, RefusesWhatIsNoHostAndPort)
{
    const char* const cases[] = {
        "",       "   ",        "host:",     "host:0",    "host:65536", "host:21x",       "host:-21",
        ":21",    "ftp://host", "user@host", "host/path", "host name",  "host\r\nUSER x", "host?x",
        "host#x", "[::1",       "[::1]x",    "[::1]:",    "[]",         "[::1/x]",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CurlFtpClient::parseServer(QString::fromUtf8(text)).has_value());
    }
}

class CurlFtpClientTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString(); }

    FtpAccount account() const
    {
        return {
            server.address(), QString::fromLatin1(FtpTestServer::User), QString::fromLatin1(FtpTestServer::Password)};
    }

    QString localFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(local.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    FtpTestServer server;
    QTemporaryDir local;
};

TEST_F(CurlFtpClientTest, RefusedLoginGivesTheServersReply)
{
    CurlFtpClient client;
    FtpAccount wrong = account();
    wrong.password = QStringLiteral("otra");
    const FtpStatus status = client.openFtpConnection(wrong);
    EXPECT_EQ(status.code, FtpError::ExtendedError);
    EXPECT_EQ(status.text(), QStringLiteral("530 Usuario o clave no validos."));
    // The session stays closed.
    EXPECT_EQ(client.listNames(QStringLiteral("/")).status.code, FtpError::IncorrectHandleState);
}

// A loopback port that accepts connections and never says a word.
class SilentListener
{
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 4) == 0 && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~SilentListener()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST_F(CurlFtpClientTest, ConnectionFailuresHaveTheirCodes)
{
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    struct Case
    {
        const char* name;
        QString server;
        int code;
    };
    const Case cases[] = {
        {"closed port", QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()), FtpError::CannotConnect},
        {"server that never greets", QStringLiteral("127.0.0.1:%1").arg(silent.port()), FtpError::Timeout},
        {"name that never resolves", QStringLiteral("nombre-inexistente.invalid"), FtpError::NameNotResolved},
        {"not a host", QStringLiteral("host/path"), FtpError::InvalidUrl},
        {"empty", QString(), FtpError::InvalidUrl},
    };
    CurlFtpOptions quick;
    quick.connectTimeoutSeconds = 1;
    quick.responseTimeoutSeconds = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurlFtpClient client(nullptr, quick);
        FtpAccount a = account();
        a.server = c.server;
        EXPECT_EQ(client.openFtpConnection(a).code, c.code);
    }
}

TEST_F(CurlFtpClientTest, TlsRequiredRefusesAServerWithoutIt)
{
    CurlFtpClient client;
    FtpAccount a = account();
    a.tlsRequired = true;
    const FtpStatus status = client.openFtpConnection(a);
    EXPECT_EQ(status.code, FtpError::TlsNotOffered);
    EXPECT_EQ(status.text(),
              QStringLiteral("El servidor no ofrece conexión cifrada (TLS), y los ajustes de publicación la exigen."));

    // Without the requirement the same server is used in plain FTP.
    a.tlsRequired = false;
    EXPECT_TRUE(client.openFtpConnection(a));
}

TEST_F(CurlFtpClientTest, EmptyPasswordTakesTheNetrcEntry)
{
    const QString netrc = localFile(QStringLiteral("netrc"),
                                    "machine 127.0.0.1 login " + QByteArray(FtpTestServer::User) + " password " +
                                        QByteArray(FtpTestServer::Password) + "\n");
    FtpAccount a = account();
    a.password.clear();

    CurlFtpOptions options;
    options.netrcFile = netrc;
    CurlFtpClient withNetrc(nullptr, options);
    EXPECT_TRUE(withNetrc.openFtpConnection(a));

    options.netrcFile = local.filePath(QStringLiteral("missing"));
    CurlFtpClient withoutNetrc(nullptr, options);
    EXPECT_EQ(withoutNetrc.openFtpConnection(a).code, FtpError::ExtendedError);
}

TEST_F(CurlFtpClientTest, FilesRoundTripUnderAwkwardNames)
{
    ASSERT_TRUE(QDir(server.root()).mkpath(QStringLiteral("web/img")));
    CurlFtpClient client;
    ASSERT_TRUE(client.openFtpConnection(account()));

    const QString names[] = {
        QStringLiteral("plain.jpg"),
        QStringLiteral("con espacio.jpg"),
        QStringLiteral("100% #1?.jpg"),
        QStringLiteral("camión.JPG"),
        QStringLiteral("a;b&c=d.jpg"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = "bytes of " + name.toUtf8();
        // Absolute and login-relative paths alike.
        ASSERT_TRUE(client.putfile(QStringLiteral("/web/img/") + name, localFile(QStringLiteral("f"), bytes)));
        EXPECT_EQ(server.readFile(QStringLiteral("web/img/") + name), bytes);
        ASSERT_TRUE(client.putfile(QStringLiteral("web/") + name, localFile(QStringLiteral("f"), bytes)));
        EXPECT_EQ(server.readFile(QStringLiteral("web/") + name), bytes);
    }
    FtpListing listing = client.listNames(QStringLiteral("/web/img/"));
    ASSERT_TRUE(listing.status);
    listing.names.sort();
    QStringList expected(std::begin(names), std::end(names));
    expected.sort();
    EXPECT_EQ(listing.names, expected);

    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(client.deletefile(QStringLiteral("/web/img/") + name));
        EXPECT_TRUE(client.renamefile(QStringLiteral("web/") + name, QStringLiteral("renamed ") + name));
    }
    EXPECT_TRUE(server.fileNames(QStringLiteral("web/img")).isEmpty());
    EXPECT_EQ(server.fileNames(QStringLiteral("web")).size(), std::size(names));
    EXPECT_TRUE(server.fileNames(QStringLiteral("web")).contains(QStringLiteral("renamed plain.jpg")));

    // A rename replaces an existing file of the new name.
    ASSERT_TRUE(client.putfile(QStringLiteral("/web/new.tmp"), localFile(QStringLiteral("f"), "new")));
    ASSERT_TRUE(client.putfile(QStringLiteral("/web/cat.xml"), localFile(QStringLiteral("f"), "old")));
    EXPECT_TRUE(client.renamefile(QStringLiteral("/web/new.tmp"), QStringLiteral("cat.xml")));
    EXPECT_EQ(server.readFile(QStringLiteral("web/cat.xml")), QByteArray("new"));
}

TEST_F(CurlFtpClientTest, ServerRefusalsCarryTheReply)
{
    CurlFtpClient client;
    ASSERT_TRUE(client.openFtpConnection(account()));
    const QString file = localFile(QStringLiteral("f"), "x");
    const FtpStatus cases[] = {
        client.putfile(QStringLiteral("/missing/img/a.jpg"), file),
        client.deletefile(QStringLiteral("/nothing.jpg")),
        client.renamefile(QStringLiteral("/nothing.jpg"), QStringLiteral("b.jpg")),
        client.listNames(QStringLiteral("/missing/")).status,
    };
    for (const FtpStatus& status : cases) {
        EXPECT_EQ(status.code, FtpError::ExtendedError);
        EXPECT_TRUE(status.text().startsWith(QStringLiteral("550 "))) << status.text().toStdString();
    }
    // The session is still good after refusals.
    EXPECT_TRUE(client.putfile(QStringLiteral("/a.jpg"), file));
}

TEST_F(CurlFtpClientTest, LocalAndPathProblemsNeverReachTheServer)
{
    CurlFtpClient client;
    ASSERT_TRUE(client.openFtpConnection(account()));
    const QString file = localFile(QStringLiteral("f"), "x");
    ASSERT_TRUE(server.writeFile(QStringLiteral("keep.jpg"), "keep"));

    EXPECT_EQ(client.putfile(QStringLiteral("/a.jpg"), local.filePath(QStringLiteral("none"))).code,
              FtpError::FileNotFound);
    EXPECT_EQ(client.putfile(QStringLiteral("/a.jpg"), local.path()).code, FtpError::FileNotFound);
    EXPECT_EQ(client.putfile(QStringLiteral("/img/"), file).code, FtpError::InvalidUrl);
    EXPECT_EQ(client.putfile(QStringLiteral("/a\r\nDELE keep.jpg"), file).code, FtpError::InvalidUrl);
    EXPECT_EQ(client.deletefile(QStringLiteral("x\r\nDELE keep.jpg")).code, FtpError::InvalidUrl);
    EXPECT_EQ(client.renamefile(QStringLiteral("/a.jpg"), QStringLiteral("b\nDELE keep.jpg")).code,
              FtpError::InvalidUrl);
    EXPECT_EQ(client.renamefile(QStringLiteral("/a.jpg"), QStringLiteral("../b.jpg")).code, FtpError::InvalidUrl);
    EXPECT_EQ(client.listNames(QStringLiteral("/\n")).status.code, FtpError::InvalidUrl);
    EXPECT_EQ(server.readFile(QStringLiteral("keep.jpg")), QByteArray("keep"));
    EXPECT_EQ(server.fileNames(QString()), QStringList{QStringLiteral("keep.jpg")});

    client.Endcon();
    client.Endcon();
    EXPECT_EQ(client.putfile(QStringLiteral("/a.jpg"), file).code, FtpError::IncorrectHandleState);
}

TEST(CurlFtpClientListing, SplitsTheServersLinesAsSent)
{
    QTemporaryDir folder;
    const QString nlst = folder.filePath(QStringLiteral("nlst"));
    {
        QFile file(nlst);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "a.jpg\r\nb c.jpg\nmid\rcr.jpg\r\n\r\n../up.jpg\r\nsub/x.jpg\r\nbad\xff.jpg\r\ntab\there.jpg\r\nlast.jpg");
    }
    FtpTestServer server({QStringLiteral("--nlst"), nlst});
    ASSERT_TRUE(server.error().isEmpty());
    CurlFtpClient client;
    ASSERT_TRUE(client.openFtpConnection(accountOf(server)));
    const FtpListing listing = client.listNames(QStringLiteral("/"));
    ASSERT_TRUE(listing.status);
    const QStringList expected{QStringLiteral("a.jpg"),
                               QStringLiteral("b c.jpg"),
                               QStringLiteral("mid"),
                               QStringLiteral("cr.jpg"),
                               QStringLiteral("../up.jpg"),
                               QStringLiteral("sub/x.jpg"),
                               QStringLiteral("tab\there.jpg"),
                               QStringLiteral("last.jpg")};
    EXPECT_EQ(listing.names, expected);
}

} // namespace

namespace {

TEST(CurlFtpClientCancel, CancelFlagEndsACallInProgress)
{
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    std::atomic<bool> cancelled = false;
    CurlFtpClient client(&cancelled);
    std::thread canceller([&cancelled] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancelled = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const FtpStatus status = client.openFtpConnection({QStringLiteral("127.0.0.1:%1").arg(silent.port()), {}, {}});
    canceller.join();
    EXPECT_EQ(status.code, FtpError::OperationCancelled);
    // Well before the 30 s the login would otherwise wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Later calls fail at once.
    EXPECT_EQ(client.listNames(QStringLiteral("/")).status.code, FtpError::IncorrectHandleState);
}

} // namespace

namespace {

// A request refused because of the cancel flag leaves nothing of itself on the session:
// the next request is the one asked for, not a leftover upload or command list.
TEST(CurlFtpClientCancel, CancelledRequestsLeaveTheSessionClean)
{
    FtpTestServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.writeFile(QStringLiteral("img/a.jpg"), "a"));
    QTemporaryDir local;
    const QString photo = local.filePath(QStringLiteral("b.jpg"));
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("b");
    }
    std::atomic<bool> cancelled = false;
    CurlFtpClient client(&cancelled);
    ASSERT_TRUE(client.openFtpConnection(accountOf(server)));

    const std::function<FtpStatus()> cancelledCalls[] = {
        [&] { return client.putfile(QStringLiteral("img/b.jpg"), photo); },
        [&] { return client.deletefile(QStringLiteral("img/a.jpg")); },
        [&] { return client.renamefile(QStringLiteral("img/a.jpg"), QStringLiteral("c.jpg")); },
    };
    for (const auto& call : cancelledCalls) {
        cancelled = true;
        EXPECT_EQ(call().code, FtpError::OperationCancelled);
        cancelled = false;
        const FtpListing listing = client.listNames(QStringLiteral("img"));
        EXPECT_TRUE(listing.status) << listing.status.text().toStdString();
        EXPECT_EQ(listing.names, QStringList{QStringLiteral("a.jpg")});
    }
    EXPECT_EQ(server.fileNames(QStringLiteral("img")), QStringList{QStringLiteral("a.jpg")});
}

} // namespace

namespace {

// A server with a certificate of its own: refused as untrusted, until its certificate is given.
TEST(CurlFtpClientTls, OwnCertificateIsTrustedWhenGiven)
{
    QTemporaryDir keys;
    const QString pem = keys.filePath(QStringLiteral("servidor.pem"));
    const QString cert = keys.filePath(QStringLiteral("certificado.pem"));
    const int made = QProcess::execute(QStringLiteral("openssl"),
                                       {QStringLiteral("req"),
                                        QStringLiteral("-x509"),
                                        QStringLiteral("-newkey"),
                                        QStringLiteral("rsa:2048"),
                                        QStringLiteral("-nodes"),
                                        QStringLiteral("-days"),
                                        QStringLiteral("2"),
                                        QStringLiteral("-subj"),
                                        QStringLiteral("/CN=127.0.0.1"),
                                        QStringLiteral("-addext"),
                                        QStringLiteral("subjectAltName=IP:127.0.0.1"),
                                        QStringLiteral("-keyout"),
                                        pem,
                                        QStringLiteral("-out"),
                                        cert});
    ASSERT_EQ(made, 0);
    {
        QFile key(pem);
        QFile certificate(cert);
        ASSERT_TRUE(key.open(QIODevice::Append) && certificate.open(QIODevice::ReadOnly));
        key.write(certificate.readAll());
    }
    FtpTestServer server({QStringLiteral("--tls"), pem});
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    FtpAccount account{
        server.address(), QString::fromLatin1(FtpTestServer::User), QString::fromLatin1(FtpTestServer::Password)};
    account.tlsRequired = true;

    CurlFtpClient client;
    const FtpStatus untrusted = client.openFtpConnection(account);
    EXPECT_EQ(untrusted.code, FtpError::InvalidCertificateAuthority);
    EXPECT_TRUE(untrusted.text().startsWith(QStringLiteral("El certificado del servidor no es de confianza")));

    account.certificateFile = cert;
    const FtpStatus trusted = client.openFtpConnection(account);
    // The login is the encrypted control connection; the test server's encrypted data connections
    // do not take libcurl's early handshake, so transfers are not tried here.
    EXPECT_TRUE(trusted) << trusted.text().toStdString();
}

} // namespace

namespace {

// A batch runs over several connections; whatever the order they end in, the replies come
// back in the order of the requests, and each request is heard of once as it ends.
TEST(CurlFtpClientBatch, RepliesComeInOrderWhateverConnectionRanThem)
{
    FtpTestServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.writeFile(QStringLiteral("carpeta/leeme.txt"), "hola"));
    ASSERT_TRUE(server.writeFile(QStringLiteral("carpeta/viejo.tmp"), "viejo"));
    QTemporaryDir local;
    QList<FtpRequest> batch;
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("f%1.jpg").arg(i);
        QFile file(local.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000 + i * 7000, static_cast<char>('a' + i)));
        file.close();
        batch.append({FtpRequest::Kind::Put, QStringLiteral("carpeta/") + name, file.fileName()});
    }
    batch.append({FtpRequest::Kind::Get, QStringLiteral("carpeta/leeme.txt"), {}});
    batch.append({FtpRequest::Kind::Rename, QStringLiteral("carpeta/viejo.tmp"), QStringLiteral("nuevo.txt")});
    batch.append({FtpRequest::Kind::Delete, QStringLiteral("carpeta/no-existe.jpg"), {}});
    batch.append({FtpRequest::Kind::Put, QStringLiteral("carpeta/x.jpg"), local.filePath(QStringLiteral("falta"))});

    for (const bool knownLogin : {false, true}) {
        SCOPED_TRACE(knownLogin);
        CurlFtpClient client;
        ASSERT_TRUE(client.openFtpConnection(accountOf(server, knownLogin)));
        QList<int> heard;
        const QList<FtpReply> replies =
            client.runTogether(batch, {[&heard](int i, const FtpReply&) { heard.append(i); }, {}});
        ASSERT_EQ(replies.size(), batch.size());
        for (int i = 0; i < 8; ++i) {
            EXPECT_TRUE(replies[i].performed && replies[i].status) << i;
            EXPECT_EQ(server.readFile(QStringLiteral("carpeta/f%1.jpg").arg(i)).size(), 1000 + i * 7000);
        }
        EXPECT_EQ(replies[8].contents, "hola");
        EXPECT_TRUE(replies[9].status || knownLogin); // the second round finds it renamed already
        EXPECT_EQ(replies[10].status.code, FtpError::ExtendedError);
        EXPECT_TRUE(replies[10].status.lastResponse->startsWith("550"));
        EXPECT_EQ(replies[11].status.code, FtpError::FileNotFound);
        std::sort(heard.begin(), heard.end());
        QList<int> every(batch.size());
        std::iota(every.begin(), every.end(), 0);
        EXPECT_EQ(heard, every);
        EXPECT_EQ(server.readFile(QStringLiteral("carpeta/nuevo.txt")), "viejo");
        // The session goes on after the batch.
        EXPECT_TRUE(client.deletefile(QStringLiteral("carpeta/f0.jpg")));
        client.Endcon();
    }
}

// A stopped batch starts nothing more; what was not started never reaches the server.
TEST(CurlFtpClientBatch, StopStartsNothingMore)
{
    FtpTestServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    QTemporaryDir local;
    const QList<FtpRequest> batch = putsOfOneFile(local, 30);
    ASSERT_FALSE(batch.isEmpty());
    CurlFtpClient client;
    ASSERT_TRUE(client.openFtpConnection(accountOf(server)));
    std::atomic<bool> stop{false};
    const QList<FtpReply> replies =
        client.runTogether(batch, {[&stop](int, const FtpReply&) { stop = true; }, [&stop] { return stop.load(); }});
    const auto performed = std::count_if(replies.begin(), replies.end(), [](const FtpReply& r) { return r.performed; });
    // The stop is heard a little after the first request ended: a few more may have started by then.
    EXPECT_GE(performed, 1);
    EXPECT_LT(performed, batch.size() / 2);
    EXPECT_EQ(server.fileNames(QString()).size(), performed);
    for (const FtpReply& reply : replies) {
        EXPECT_EQ(reply.status.code == FtpError::None, reply.performed);
    }
}

// A server that takes fewer connections at once: the requests their lanes could not run go
// to the connection it took, and every one succeeds. A login not known to work is tried on
// one connection only, so a wrong password counts once with the server.
TEST(CurlFtpClientBatch, ServerTakingOneConnectionGetsEveryRequestAndOneWrongLogin)
{
    QTemporaryDir logs;
    const QString loginLog = logs.filePath(QStringLiteral("logins"));
    FtpTestServer server{{QStringLiteral("--max-connections"),
                          QStringLiteral("1"),
                          QStringLiteral("--login-log"),
                          loginLog}};
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    QTemporaryDir local;
    const QList<FtpRequest> batch = putsOfOneFile(local, 9);
    ASSERT_FALSE(batch.isEmpty());
    const auto loginLines = [&loginLog] {
        QFile log(loginLog);
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                             : QStringList();
    };

    for (const bool knownLogin : {false, true}) {
        SCOPED_TRACE(knownLogin);
        CurlFtpClient client;
        ASSERT_TRUE(client.openFtpConnection(accountOf(server, knownLogin)));
        for (const FtpReply& reply : client.runTogether(batch)) {
            EXPECT_TRUE(reply.status) << reply.status.text().toStdString();
        }
        client.Endcon();
        EXPECT_EQ(server.fileNames(QString()).size(), batch.size());
    }
    EXPECT_EQ(loginLines(), (QStringList{QStringLiteral("ok"), QStringLiteral("ok")}));

    CurlFtpClient client;
    FtpAccount wrong = accountOf(server);
    wrong.password = QStringLiteral("mala");
    EXPECT_FALSE(client.openFtpConnection(wrong));
    EXPECT_EQ(loginLines().mid(2), QStringList{QStringLiteral("refused")});
}

} // namespace
