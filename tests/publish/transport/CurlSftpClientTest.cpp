#include "transport/CurlSftpClient.h"

#include "transport/CurlFtpClient.h"
#include "FakeFtpClient.h"
#include "transport/FtpAccount.h"
#include "PublishRun.h"
#include "SshTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <numeric>

namespace {

// One sshd and account for the suite: making them takes a while.
class CurlSftpClientTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { server = new SshTestServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        if (!server->error().isEmpty()) {
            GTEST_SKIP() << "no SSH server for the test: " << server->error().toStdString();
        }
        ASSERT_TRUE(sshFolder.isValid());
    }

    // The client's known_hosts, holding the given lines.
    void writeKnownHosts(const QByteArray& lines) const
    {
        QFile file(sshFolder.filePath(QStringLiteral("known_hosts")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
    }
    QByteArray knownHosts() const
    {
        QFile file(sshFolder.filePath(QStringLiteral("known_hosts")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<CurlFtpClient> client(HostKeyQuestion question = {}, const std::atomic<bool>* cancelled = nullptr)
    {
        CurlFtpOptions options;
        options.connectTimeoutSeconds = 10;
        options.sshFolder = sshFolder.path();
        options.confirmHostKey = std::move(question);
        return std::make_unique<CurlFtpClient>(cancelled, options);
    }

    FtpAccount account(const QString& password) const
    {
        return FtpAccount{QStringLiteral("sftp://") + server->address(), server->user(), password};
    }

    QString localFile(const QByteArray& bytes)
    {
        const QString path = localFolder.filePath(QStringLiteral("local.jpg"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static inline SshTestServer* server = nullptr;
    QTemporaryDir sshFolder;
    QTemporaryDir localFolder;
};

TEST_F(CurlSftpClientTest, PasswordSessionUploadsListsRenamesAndDeletes)
{
    writeKnownHosts(server->knownHostsLine());
    ASSERT_TRUE(server->writeFile(QStringLiteral("web/img/vieja.jpg"), "old"));
    auto ftp = client();
    const FtpStatus login = ftp->openFtpConnection(account(QString::fromUtf8(SshTestServer::Password)));
    ASSERT_TRUE(login) << login.text().toStdString();

    // Relative paths start at the login folder; names with blanks and quotes stay whole.
    const QString name = QStringLiteral("web/img/foto \"1\".jpg");
    EXPECT_TRUE(ftp->putfile(name + QStringLiteral(".tmp"), localFile("nueva")));
    const FtpStatus renamed = ftp->renamefile(name + QStringLiteral(".tmp"), QStringLiteral("vieja.jpg"));
    EXPECT_TRUE(renamed) << renamed.text().toStdString();
    EXPECT_EQ(server->readFile(QStringLiteral("web/img/vieja.jpg")), "nueva"); // replaced the old one

    EXPECT_TRUE(ftp->putfile(name, localFile("otra")));
    FtpListing listing = ftp->listNames(QStringLiteral("web/img"));
    ASSERT_TRUE(listing.status);
    listing.names.sort();
    EXPECT_EQ(listing.names, (QStringList{QStringLiteral("foto \"1\".jpg"), QStringLiteral("vieja.jpg")}));
    EXPECT_EQ(ftp->getfile(name).contents, "otra");

    // Absolute paths are the server's own.
    EXPECT_EQ(ftp->getfile(server->home() + QStringLiteral("/web/img/vieja.jpg")).contents, "nueva");

    EXPECT_TRUE(ftp->deletefile(name));
    listing = ftp->listNames(QStringLiteral("web/img"));
    EXPECT_EQ(listing.names, QStringList{QStringLiteral("vieja.jpg")});

    // Refusals of the server read as Spanish texts through the server-reply code.
    for (const FtpStatus& refused :
         {ftp->deletefile(QStringLiteral("web/img/no-existe.jpg")),
          ftp->putfile(QStringLiteral("no-hay-carpeta/a.jpg"), localFile("x")),
          ftp->getfile(QStringLiteral("web/img/no-existe.jpg")).status,
          ftp->renamefile(QStringLiteral("web/img/no-existe.jpg"), QStringLiteral("b.jpg"))}) {
        EXPECT_EQ(refused.code, FtpError::ExtendedError);
        EXPECT_TRUE(refused.text().contains(QStringLiteral("servidor SFTP"))) << refused.text().toStdString();
    }
    ftp->Endcon();
    EXPECT_EQ(ftp->listNames(QStringLiteral("web")).status.code, FtpError::IncorrectHandleState);
}

TEST_F(CurlSftpClientTest, KeyLogsInWithoutPassword)
{
    writeKnownHosts(server->knownHostsLine());
    ASSERT_TRUE(server->authorizeNewKey(sshFolder.path()));
    ASSERT_TRUE(server->writeFile(QStringLiteral("clave/a.jpg"), "a"));
    auto ftp = client();
    const FtpStatus login = ftp->openFtpConnection(account(QString()));
    ASSERT_TRUE(login) << login.text().toStdString();
    EXPECT_EQ(ftp->listNames(QStringLiteral("clave")).names, QStringList{QStringLiteral("a.jpg")});
}

TEST_F(CurlSftpClientTest, WrongPasswordIsRefusedInSpanish)
{
    writeKnownHosts(server->knownHostsLine());
    auto ftp = client();
    const FtpStatus login = ftp->openFtpConnection(account(QStringLiteral("no es la clave")));
    EXPECT_EQ(login.code, FtpError::SshLoginDenied);
    EXPECT_TRUE(login.text().contains(QStringLiteral("no ha aceptado el usuario"))) << login.text().toStdString();
    EXPECT_EQ(ftp->listNames(QStringLiteral(".")).status.code, FtpError::IncorrectHandleState);
}

// A changed key is shown with both fingerprints and replaces the stored one only when the answer
// says so; other hosts' lines stay as they were.
TEST_F(CurlSftpClientTest, ChangedHostKeyIsReplacedOnlyWhenTheOperatorSaysSo)
{
    const QByteArray otherHost =
        "otro.example ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n";
    const QByteArray stored = server->otherKnownHostsLine();
    const QString storedFingerprint = CurlSftpClient::fingerprint(QByteArray::fromBase64(stored.split(' ').value(2)));
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        writeKnownHosts(otherHost + stored);
        int askedUnknown = 0;
        QStringList asked;
        auto ftp = client([&](const QString&, const QString&, const QString&) { return ++askedUnknown, true; });
        FtpAccount changed = account(QString::fromUtf8(SshTestServer::Password));
        changed.confirmChangedKey = [&](const QString& host, const QString& type, const QString& old, const QString& now) {
            asked << QStringList{host, type, old, now}.join(u' ');
            return replace;
        };
        const FtpStatus login = ftp->openFtpConnection(changed);
        EXPECT_EQ(asked,
                  QStringList{QStringLiteral("[127.0.0.1]:%1 ED25519 %2 %3")
                                  .arg(server->port())
                                  .arg(storedFingerprint, server->fingerprint())});
        EXPECT_EQ(askedUnknown, 0);
        if (!replace) {
            EXPECT_EQ(login.code, FtpError::SshHostKeyChanged);
            EXPECT_TRUE(login.text().contains(QStringLiteral("haciéndose pasar"))) << login.text().toStdString();
            EXPECT_EQ(knownHosts(), otherHost + stored);
            continue;
        }
        ASSERT_TRUE(login) << login.text().toStdString();
        EXPECT_EQ(knownHosts(), otherHost + server->knownHostsLine());
        auto again = client();
        EXPECT_TRUE(again->openFtpConnection(account(QString::fromUtf8(SshTestServer::Password))));
    }
}

TEST_F(CurlSftpClientTest, UnknownHostKeyIsAskedAboutWithItsFingerprint)
{
    ASSERT_FALSE(server->fingerprint().isEmpty());
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        writeKnownHosts(
            "otro.example ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n");
        QStringList questions;
        auto ftp = client([&](const QString& host, const QString& type, const QString& fingerprint) {
            questions << host + u' ' + type + u' ' + fingerprint;
            return accept;
        });
        const FtpStatus login = ftp->openFtpConnection(account(QString::fromUtf8(SshTestServer::Password)));
        EXPECT_EQ(
            questions,
            QStringList{QStringLiteral("[127.0.0.1]:%1 ED25519 %2").arg(server->port()).arg(server->fingerprint())});
        if (!accept) {
            EXPECT_EQ(login.code, FtpError::SshHostKeyRefused);
            EXPECT_TRUE(login.text().contains(QStringLiteral("No se ha aceptado"))) << login.text().toStdString();
            EXPECT_FALSE(knownHosts().contains(QByteArray::number(server->port())));
            continue;
        }
        ASSERT_TRUE(login) << login.text().toStdString();
        // Remembered, beside what the file held: the next session asks nothing.
        EXPECT_EQ(knownHosts(),
                  "otro.example ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n" +
                      server->knownHostsLine());
        questions.clear();
        auto again = client([&](const QString&, const QString&, const QString&) { return questions << "?", false; });
        EXPECT_TRUE(again->openFtpConnection(account(QString::fromUtf8(SshTestServer::Password))));
        EXPECT_TRUE(questions.isEmpty());
    }
}

// A rename over a file replaces it in one step where the server offers OpenSSH's rename; a server
// that refuses it gets the old file deleted first, and a run over it says so at its end.
TEST_F(CurlSftpClientTest, RenameOverAFileIsOneStepWhereTheServerAllowsIt)
{
    SshTestServer refusing("internal-sftp -P posix-rename");
    if (!refusing.error().isEmpty()) {
        GTEST_SKIP() << refusing.error().toStdString();
    }
    for (SshTestServer* host : {server, &refusing}) {
        const bool oneStep = host == server;
        SCOPED_TRACE(oneStep);
        writeKnownHosts(host->knownHostsLine());
        ASSERT_TRUE(host->writeFile(QStringLiteral("web/tesmar.xml"), "vieja"));
        auto ftp = client();
        ASSERT_TRUE(ftp->openFtpConnection(FtpAccount{QStringLiteral("sftp://") + host->address(),
                                                      host->user(),
                                                      QString::fromUtf8(SshTestServer::Password)}));
        ASSERT_TRUE(ftp->putfile(QStringLiteral("web/tesmar.xml.tmp"), localFile("nueva")));
        const FtpStatus renamed = ftp->renamefile(QStringLiteral("web/tesmar.xml.tmp"), QStringLiteral("tesmar.xml"));
        EXPECT_TRUE(renamed) << renamed.text().toStdString();
        EXPECT_EQ(host->readFile(QStringLiteral("web/tesmar.xml")), "nueva");
        EXPECT_EQ(ftp->replacedInTwoSteps(), !oneStep);
    }

    // A whole run over the refusing server ends with the status that says so.
    QDir().mkpath(localFolder.filePath(QStringLiteral("jpg")));
    QFile catalog(localFolder.filePath(QStringLiteral("tesmar.xml")));
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
    catalog.write("<Catalogo/>");
    catalog.close();
    ASSERT_TRUE(refusing.writeFile(QStringLiteral("web/img/.vacia"), ""));
    PublishSettings settings;
    settings.server = refusing.address();
    settings.sftp = true;
    settings.user = refusing.user();
    settings.password = QString::fromUtf8(SshTestServer::Password);
    settings.remoteFolder = QStringLiteral("web");
    RecordingPause pause;
    CurlFtpOptions options;
    options.sshFolder = sshFolder.path();
    PublishRun run(localFolder.path(), CurlFtpClient::factory(options), pause);
    QStringList statuses;
    QObject::connect(&run, &PublishRun::statusChanged, [&statuses](const QString& s) { statuses << s; });
    EXPECT_EQ(run.run(settings).result, PublishOutcome::Result::Finished) << statuses.join(u'|').toStdString();
    EXPECT_EQ(statuses.last(), PublishRun::twoStepReplaceText());
    EXPECT_EQ(refusing.readFile(QStringLiteral("web/tesmar.xml")), "<Catalogo/>");
}

// A batch of uploads sends many files at once over one connection: each arrives whole (empty,
// one write, several writes), replaces what was there and is as readable as a single upload's;
// a missing local file or remote folder fails that file alone. A stopped batch finishes the
// files under way and starts no other.
TEST_F(CurlSftpClientTest, UploadBatchesSendManyFilesAtOnceEachWholeOrRefusedAlone)
{
    writeKnownHosts(server->knownHostsLine());
    ASSERT_TRUE(server->writeFile(QStringLiteral("lote/img/vieja.jpg"), "vieja vieja vieja"));
    auto ftp = client();
    ASSERT_TRUE(ftp->openFtpConnection(account(QString::fromUtf8(SshTestServer::Password))));
    ASSERT_TRUE(ftp->putfile(QStringLiteral("lote/sola.jpg"), localFile("sola")));

    QMap<QString, QByteArray> sent; // remote name in lote/img -> bytes
    QList<FtpRequest> puts;
    const auto add = [&](const QString& name, const QByteArray& bytes) {
        const QString path = localFolder.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        sent.insert(name, bytes);
        puts.append({FtpRequest::Kind::Put, QStringLiteral("lote/img/") + name, path});
    };
    for (const int size : {0, 1, 32 * 1024, 100 * 1024 + 1}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>((i * 7 + size) % 251);
        }
        add(QStringLiteral("tam%1.jpg").arg(size), bytes);
    }
    for (int i = 0; i < 40; ++i) { // more than go at once
        add(QStringLiteral("foto%1.jpg").arg(i), QByteArray::number(i).repeated(100));
    }
    add(QStringLiteral("vieja.jpg"), "nueva");
    const int missingLocal = static_cast<int>(puts.size());
    puts.append({FtpRequest::Kind::Put, QStringLiteral("lote/img/falta.jpg"), localFolder.filePath(QStringLiteral("no-existe"))});
    const int missingFolder = static_cast<int>(puts.size());
    puts.append({FtpRequest::Kind::Put, QStringLiteral("lote/no-hay-carpeta/x.jpg"), localFolder.filePath(QStringLiteral("vieja.jpg"))});

    QList<int> heard;
    const QList<FtpReply> replies = ftp->runTogether(puts, {[&](int i, const FtpReply&) { heard << i; }, {}});
    ASSERT_EQ(replies.size(), puts.size());
    for (int i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(puts[i].remote.toStdString());
        EXPECT_TRUE(replies[i].performed);
        if (i == missingLocal) {
            EXPECT_EQ(replies[i].status.code, FtpError::FileNotFound);
        } else if (i == missingFolder) {
            EXPECT_EQ(replies[i].status.code, FtpError::ExtendedError);
            EXPECT_TRUE(replies[i].status.text().contains(QStringLiteral("servidor SFTP"))) << replies[i].status.text().toStdString();
        } else {
            EXPECT_TRUE(replies[i].status) << replies[i].status.text().toStdString();
        }
    }
    std::sort(heard.begin(), heard.end());
    QList<int> every(puts.size());
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(heard, every); // each once
    QDir folder(server->home() + QStringLiteral("/lote/img"));
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name), QStringList(sent.keys()));
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        EXPECT_EQ(server->readFile(QStringLiteral("lote/img/") + it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(QFileInfo(folder.filePath(it.key())).permissions(),
                  QFileInfo(server->home() + QStringLiteral("/lote/sola.jpg")).permissions());
    }

    // Stopped after three files: those under way arrive whole, no other is started.
    QList<FtpRequest> more;
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("mas%1.jpg").arg(i);
        more.append({FtpRequest::Kind::Put, QStringLiteral("lote/mas/") + name, localFolder.filePath(QStringLiteral("tam1.jpg"))});
    }
    ASSERT_TRUE(server->writeFile(QStringLiteral("lote/mas/.vacia"), ""));
    int ended = 0;
    const QList<FtpReply> stopped =
        ftp->runTogether(more, {[&](int, const FtpReply&) { ++ended; }, [&] { return ended >= 3; }});
    const auto performed = std::count_if(stopped.cbegin(), stopped.cend(), [](const FtpReply& r) { return r.performed; });
    EXPECT_GE(performed, 3);
    EXPECT_LT(performed, more.size());
    for (int i = 0; i < more.size(); ++i) {
        const QString remote = server->home() + u'/' + more[i].remote;
        EXPECT_EQ(QFileInfo::exists(remote), stopped[i].performed) << i;
        if (stopped[i].performed) {
            EXPECT_TRUE(stopped[i].status);
            EXPECT_EQ(server->readFile(more[i].remote), sent.value(QStringLiteral("tam1.jpg")));
        }
    }
}

// A run of changes spreads its batches over several SSH connections, opened together for a login
// known to work; a server that takes one connection at a time refuses some, and the run goes on
// over the others.
TEST_F(CurlSftpClientTest, BatchesGoOverSeveralConnectionsOrTheOnesTheServerTakes)
{
    SshTestServer oneAtATime("internal-sftp", "MaxStartups 1\n");
    if (!oneAtATime.error().isEmpty()) {
        GTEST_SKIP() << oneAtATime.error().toStdString();
    }
    QDir().mkpath(localFolder.filePath(QStringLiteral("jpg")));
    QFile catalog(localFolder.filePath(QStringLiteral("tesmar.xml")));
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
    catalog.write("<Catalogo/>");
    catalog.close();
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("foto%1.jpg").arg(i);
        QFile photo(localFolder.filePath(QStringLiteral("jpg/") + name));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write(name.toUtf8());
        names << name;
    }
    for (SshTestServer* host : {server, &oneAtATime}) {
        SCOPED_TRACE(host == server ? "any number" : "one at a time");
        writeKnownHosts(host->knownHostsLine());
        ASSERT_TRUE(host->writeFile(QStringLiteral("web/img/vieja.jpg"), "vieja"));
        PublishSettings settings;
        settings.server = host->address();
        settings.sftp = true;
        settings.user = host->user();
        settings.password = QString::fromUtf8(SshTestServer::Password);
        settings.remoteFolder = QStringLiteral("web");
        settings.knownLogin = true;
        RecordingPause pause;
        CurlFtpOptions options;
        options.sshFolder = sshFolder.path();
        PublishRun run(localFolder.path(), CurlFtpClient::factory(options), pause);
        const PublishOutcome outcome = run.run(settings);
        EXPECT_EQ(outcome.result, PublishOutcome::Result::Finished) << outcome.firstError.toStdString();
        EXPECT_EQ(host->readFile(QStringLiteral("web/tesmar.xml")), "<Catalogo/>");
        for (const QString& name : names) {
            EXPECT_EQ(host->readFile(QStringLiteral("web/img/") + name), name.toUtf8()) << name.toStdString();
        }
        EXPECT_FALSE(QFile::exists(host->home() + QStringLiteral("/web/img/vieja.jpg")));
    }
}

// A request refused because of the cancel flag leaves nothing of itself on the session: the
// next request is the one asked for, not a leftover upload or command list.
TEST_F(CurlSftpClientTest, CancelledRequestsLeaveTheSessionClean)
{
    writeKnownHosts(server->knownHostsLine());
    ASSERT_TRUE(server->writeFile(QStringLiteral("cancelada/a.jpg"), "a"));
    std::atomic<bool> cancelled = false;
    auto ftp = client({}, &cancelled);
    ASSERT_TRUE(ftp->openFtpConnection(account(QString::fromUtf8(SshTestServer::Password))));
    const QString photo = localFile("b");

    const std::function<FtpStatus()> cancelledCalls[] = {
        [&] { return ftp->putfile(QStringLiteral("cancelada/b.jpg"), photo); },
        [&] { return ftp->deletefile(QStringLiteral("cancelada/a.jpg")); },
        [&] { return ftp->renamefile(QStringLiteral("cancelada/a.jpg"), QStringLiteral("c.jpg")); },
    };
    for (const auto& call : cancelledCalls) {
        cancelled = true;
        EXPECT_EQ(call().code, FtpError::OperationCancelled);
        cancelled = false;
        const FtpListing listing = ftp->listNames(QStringLiteral("cancelada"));
        EXPECT_TRUE(listing.status) << listing.status.text().toStdString();
        EXPECT_EQ(listing.names, QStringList{QStringLiteral("a.jpg")});
    }
    EXPECT_EQ(server->readFile(QStringLiteral("cancelada/a.jpg")), "a");
}

// A whole publishing run over SFTP: the catalog's and photos' renames replace the files the
// server holds, and a second run finds nothing to send.
TEST_F(CurlSftpClientTest, PublishingRunOverSftp)
{
    writeKnownHosts(server->knownHostsLine());
    ASSERT_TRUE(server->writeFile(QStringLiteral("web/tesmar.xml"), "<Catalogo/>"));
    ASSERT_TRUE(server->writeFile(QStringLiteral("web/img/a.jpg"), "vieja"));
    ASSERT_TRUE(server->writeFile(QStringLiteral("web/img/borrada.jpg"), "ya no está"));
    const auto write = [this](const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(localFolder.filePath(QStringLiteral("jpg")));
        QFile file(localFolder.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("tesmar.xml"), "<Catalogo><Vehiculo/></Catalogo>");
    write(QStringLiteral("jpg/a.jpg"), "foto a");
    write(QStringLiteral("jpg/b.jpg"), "foto b");

    PublishSettings settings;
    settings.server = server->address();
    settings.sftp = true;
    settings.user = server->user();
    settings.password = QString::fromUtf8(SshTestServer::Password);
    settings.remoteFolder = QStringLiteral("web");
    RecordingPause pause;
    CurlFtpOptions options;
    options.sshFolder = sshFolder.path();
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        PublishRun run(localFolder.path(), CurlFtpClient::factory(options), pause);
        QStringList statuses;
        QObject::connect(&run, &PublishRun::statusChanged, [&statuses](const QString& s) { statuses << s; });
        const PublishOutcome outcome = run.run(settings);
        EXPECT_EQ(outcome.result, PublishOutcome::Result::Finished) << statuses.join(u'|').toStdString();
        EXPECT_EQ(server->readFile(QStringLiteral("web/tesmar.xml")), "<Catalogo><Vehiculo/></Catalogo>");
        EXPECT_EQ(server->readFile(QStringLiteral("web/img/a.jpg")), "foto a");
        EXPECT_EQ(server->readFile(QStringLiteral("web/img/b.jpg")), "foto b");
        EXPECT_FALSE(QFile::exists(server->home() + QStringLiteral("/web/img/borrada.jpg")));
        EXPECT_EQ(statuses.contains(QStringLiteral("Sin cambios: 2 fotos")), round == 2)
            << statuses.join(u'|').toStdString();
    }
}

// Over SFTP "/sitio" is at the server's root; the site lives as "sitio" in the login folder: the run
// finds it there (or creates it there when the operator agrees) and says which folder it used.
TEST_F(CurlSftpClientTest, FolderMissingFromTheRootIsTakenFromTheLoginFolder)
{
    writeKnownHosts(server->knownHostsLine());
    QDir().mkpath(localFolder.filePath(QStringLiteral("jpg")));
    QFile catalog(localFolder.filePath(QStringLiteral("tesmar.xml")));
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
    catalog.write("<Catalogo/>");
    catalog.close();
    QFile photo(localFolder.filePath(QStringLiteral("jpg/a.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("foto a");
    photo.close();

    ASSERT_TRUE(server->writeFile(QStringLiteral("sitio-tesmar-existe/img/vieja.jpg"), "vieja"));
    struct Case
    {
        QString folder;
        bool asked;
    };
    for (const Case& c : {Case{QStringLiteral("sitio-tesmar-existe"), false}, Case{QStringLiteral("sitio-tesmar-nuevo"), true}}) {
        SCOPED_TRACE(c.folder.toStdString());
        ASSERT_FALSE(QFileInfo::exists(u'/' + c.folder));
        PublishSettings settings;
        settings.server = server->address();
        settings.sftp = true;
        settings.user = server->user();
        settings.password = QString::fromUtf8(SshTestServer::Password);
        settings.remoteFolder = u'/' + c.folder;
        RecordingPause pause;
        CurlFtpOptions options;
        options.sshFolder = sshFolder.path();
        PublishRun run(localFolder.path(), CurlFtpClient::factory(options), pause);
        QStringList asked;
        run.setCreateFolderQuestion([&asked](const QString& missing, const QString& create) {
            asked << missing + QStringLiteral(" -> ") + create;
            return true;
        });
        const PublishOutcome outcome = run.run(settings);
        EXPECT_EQ(outcome.result, PublishOutcome::Result::Finished) << outcome.firstError.toStdString();
        EXPECT_EQ(outcome.remoteFolder, c.folder);
        EXPECT_EQ(asked, c.asked ? QStringList{u'/' + c.folder + QStringLiteral(" -> ") + c.folder} : QStringList());
        EXPECT_EQ(server->readFile(c.folder + QStringLiteral("/tesmar.xml")), "<Catalogo/>");
        EXPECT_EQ(server->readFile(c.folder + QStringLiteral("/img/a.jpg")), "foto a");
    }
}

} // namespace
