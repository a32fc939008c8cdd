// Publishing to the loopback FTP server with no status pauses, each measurement against a
// baseline timed in the same run:
//   Publish       200 photos of 10 KB, the whole folder, against one curl command sending
//                 the same files over one connection
//   Republish     over a link taking 40 ms for every server reply, one photo changed among
//                 300, against uploading that photo and the catalog over one plain session
//   FirstPublish  over the same slow link, 300 photos and the catalog onto a server that has
//                 none, as the dealer waits for it (the window's run, from its start to its last
//                 status), against lftp's mirror of the same files with three connections
//   FirstPublishSFTP  the FirstPublish case over SFTP (OpenSSH behind the same slow link),
//                 against lftp's mirror over sftp:// with three connections
//   Window        the Republish case as the dealer waits for it: from the start of the run to its
//                 last status, with the pauses the window's run has, against one curl command
//                 sending the changed photo and the catalog
//   SFTP          the Window case over SFTP (OpenSSH behind the same slow link), against one
//                 curl command sending the two files over SFTP
//   Stall         20 whole runs of 200 photos: the slowest against the median, failing when
//                 one run took a second or more longer than the median
// Wherever photos are uploaded, the remote photo folder is emptied before each timing and
// checked afterwards, so every command sends the same files into the same state.
#include "transport/CurlFtpClient.h"
#include "transport/FtpAccount.h"
#include "FtpTestServer.h"
#include "SshTestServer.h"
#include "Pause.h"
#include "SleepPause.h"
#include "PublishPlanner.h"
#include "PublishRun.h"
#include "RatioReporter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int PhotoBytes = 10 * 1024;
constexpr qsizetype CatalogBytes = 40 * 1024;
constexpr int RoundCount = 5;
constexpr int FirstPublishRounds = 3; // an lftp mirror alone takes many seconds over the slow link
const QStringList SlowLink{QStringLiteral("--reply-delay"), QStringLiteral("40")};

class NoPause : public Pause
{
public:
    void wait(int) override {}
};

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes) {
        b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A program folder: the catalog and `count` photos of random bytes in jpg/.
struct ProgramFolder
{
    explicit ProgramFolder(int count)
    {
        ok = dir.isValid() && QDir(dir.path()).mkpath(QStringLiteral("jpg")) &&
             writeFile(dir.filePath(QStringLiteral("tesmar.xml")), randomBytes(CatalogBytes));
        for (int i = 0; ok && i < count; ++i) {
            const QString name = QStringLiteral("foto%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            const QByteArray bytes = randomBytes(PhotoBytes);
            ok = writeFile(photoPath(name), bytes);
            photos.insert(name, bytes);
        }
    }

    QString path() const { return dir.path(); }
    QString photoFolder() const { return dir.filePath(QStringLiteral("jpg")); }
    QString photoPath(const QString& name) const { return photoFolder() + u'/' + name; }

    QTemporaryDir dir;
    QMap<QString, QByteArray> photos; // by name, as written
    bool ok = false;
};

QString remotePhotoFolder(const FtpTestServer& server)
{
    return server.root() + QStringLiteral("/torvane/img");
}

// Makes the remote photo folder empty, the manifest included, so the next upload starts from nothing.
void clearRemotePhotos(const FtpTestServer& server)
{
    QDir img(remotePhotoFolder(server));
    img.mkpath(QStringLiteral("."));
    for (const QString& name : img.entryList(QDir::Files | QDir::Hidden)) {
        img.remove(name);
    }
}

// Empty when the remote photo folder holds exactly the program's photos at their full size
// (the hidden manifest aside): a temporary name left behind or a short file counts as a fault.
std::string checkRemotePhotos(const QString& folder, const ProgramFolder& program)
{
    const QFileInfoList remote = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    QStringList names;
    for (const QFileInfo& file : remote) {
        if (file.size() == PhotoBytes) {
            names.append(file.fileName());
        }
    }
    if (names == program.photos.keys() && remote.size() == names.size()) {
        return {};
    }
    return QStringLiteral("%1 of the %2 photos arrived whole (%3 files on the server)")
        .arg(names.size())
        .arg(program.photos.size())
        .arg(remote.size())
        .toStdString();
}

PublishSettings settingsFor(const FtpTestServer& server, bool onlyChanges)
{
    PublishSettings settings;
    settings.server = server.address();
    settings.user = QString::fromLatin1(FtpTestServer::User);
    settings.password = QString::fromLatin1(FtpTestServer::Password);
    settings.onlyChanges = onlyChanges;
    return settings;
}

// A whole run without pauses; empty when it finished with no failure.
std::string publish(const ProgramFolder& program, const PublishSettings& settings, const FtpClientFactory& factory)
{
    NoPause pause;
    PublishRun run(program.path(), factory, pause);
    const PublishOutcome outcome = run.run(settings);
    if (outcome.result == PublishOutcome::Result::Finished) {
        return {};
    }
    return "the run failed: " + outcome.firstError.toStdString();
}

// Runs a program to its end; empty when it exited with 0, otherwise what it said.
std::string runToEnd(QProcess& process, const QString& program, const QStringList& arguments, int timeoutMs)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return QFileInfo(program).fileName().toStdString() + " did not finish";
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QFileInfo(program).fileName().toStdString() +
               " failed: " + QString::fromLocal8Bit(process.readAll()).trimmed().toStdString();
    }
    return {};
}

// One command of a measurement. prepare and check run untimed around each timing of
// `timed`; each returns why it failed, empty when it did not.
struct Contender
{
    std::string name; // the benchmark's name after "<group>/"
    std::function<std::string()> prepare;
    std::function<std::string()> timed;
    std::function<std::string()> check;
};

// Seconds of every timing, by contender, or why the measurement stopped.
struct Rounds
{
    std::map<std::string, std::vector<double>> seconds;
    std::string error;
};

// The contenders are timed in turns, round after round, so that a change in the machine's
// load during the measurement falls on all of them alike.
Rounds takeTurns(int count, const std::vector<Contender>& contenders)
{
    using Clock = std::chrono::steady_clock;
    Rounds rounds;
    for (int i = 0; i < count; ++i) {
        for (const Contender& contender : contenders) {
            std::string error = contender.prepare ? contender.prepare() : std::string();
            const auto start = Clock::now();
            if (error.empty()) {
                error = contender.timed();
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (error.empty() && contender.check) {
                error = contender.check();
            }
            if (!error.empty()) {
                rounds.error = contender.name + ": " + error;
                return rounds;
            }
            rounds.seconds[contender.name].push_back(seconds);
        }
    }
    return rounds;
}

Rounds failed(const std::string& error)
{
    Rounds rounds;
    rounds.error = error;
    return rounds;
}

// An upload into the emptied photo folder, checked for every photo afterwards.
Contender uploadContender(std::string name,
                          const FtpTestServer& server,
                          const ProgramFolder& program,
                          std::function<std::string()> upload)
{
    return {std::move(name),
            [&server] {
                clearRemotePhotos(server);
                return std::string();
            },
            std::move(upload),
            [&server, &program] { return checkRemotePhotos(remotePhotoFolder(server), program); }};
}

// A whole run as an upload contender.
Contender publishContender(std::string name,
                           const FtpTestServer& server,
                           const ProgramFolder& program,
                           const PublishSettings& settings,
                           const FtpClientFactory& factory)
{
    return uploadContender(std::move(name), server, program, [&program, settings, factory] {
        return publish(program, settings, factory);
    });
}

// The server and the 200 photos of the Publish and Stall measurements.
struct LoopbackFixture
{
    FtpTestServer server;
    ProgramFolder program{200};
    bool ok() const { return server.error().isEmpty() && program.ok; }
};

LoopbackFixture& loopbackFixture()
{
    static LoopbackFixture f;
    return f;
}

Rounds measurePublish()
{
    LoopbackFixture& f = loopbackFixture();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (!f.ok() || curl.isEmpty()) {
        return failed("no server, files or curl");
    }
    QStringList photos;
    for (const QString& name : f.program.photos.keys()) {
        photos.append(f.program.photoPath(name));
    }
    // curl expands "{a,b,...}" itself and sends every file over its one connection.
    const QStringList arguments{QStringLiteral("-sS"),
                                QStringLiteral("--user"),
                                QStringLiteral("%1:%2").arg(QString::fromLatin1(FtpTestServer::User),
                                                            QString::fromLatin1(FtpTestServer::Password)),
                                QStringLiteral("-T"),
                                u'{' + photos.join(u',') + u'}',
                                QStringLiteral("ftp://%1/torvane/img/").arg(f.server.address())};
    const Contender baseline = uploadContender("Baseline", f.server, f.program, [&curl, &arguments] {
        QProcess process;
        return runToEnd(process, curl, arguments, 120000);
    });
    // The whole folder every time, as curl sends it.
    const PublishSettings settings = settingsFor(f.server, false);
    return takeTurns(
        RoundCount,
        {baseline, publishContender("PublishRun", f.server, f.program, settings, CurlFtpClient::factory())});
}

Rounds measureRepublish()
{
    FtpTestServer server(SlowLink);
    ProgramFolder program(300);
    bool ok = server.error().isEmpty() && program.ok;
    // The server as a previous run left it: every photo and its manifest.
    QList<PhotoFile> manifest;
    for (auto it = program.photos.cbegin(); ok && it != program.photos.cend(); ++it) {
        ok = server.writeFile(QStringLiteral("torvane/img/") + it.key(), it.value());
        manifest.append(
            {it.key(), it.value().size(), QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex()});
    }
    if (!ok ||
        !server.writeFile(QStringLiteral("torvane/img/.tesmar-publicado"), PublishPlanner::formatManifest(manifest))) {
        return failed("no server or files");
    }
    PublishSettings settings = settingsFor(server, true);
    settings.knownLogin = true; // the dealer's case: the settings that worked last time
    const FtpAccount account{settings.server, settings.user, settings.password};
    const QString photo = program.photoPath(QStringLiteral("foto000.jpg"));
    const QString catalog = program.dir.filePath(QStringLiteral("tesmar.xml"));
    const FtpClientFactory factory = CurlFtpClient::factory();
    Contender baseline{"Baseline",
                       {},
                       [&] {
                           CurlFtpClient client;
                           if (!client.openFtpConnection(account) ||
                               !client.putfile(QStringLiteral("/torvane/img/foto000.jpg"), photo) ||
                               !client.putfile(QStringLiteral("/torvane/tesmar.xml"), catalog)) {
                               return std::string("the plain upload failed");
                           }
                           client.Endcon();
                           return std::string();
                       },
                       {}};
    Contender run{
        "OneChanged",
        // One photo changed since the last run.
        [&] { return writeFile(photo, randomBytes(PhotoBytes)) ? std::string() : "could not change the photo"; },
        [&] { return publish(program, settings, factory); },
        {}};
    // The same with a login not known to work yet (the first run after the password was
    // typed): the further connections wait for the first login.
    PublishSettings typed = settings;
    typed.knownLogin = false;
    Contender firstLogin{
        "OneChangedNewLogin",
        [&] { return writeFile(photo, randomBytes(PhotoBytes)) ? std::string() : "could not change the photo"; },
        [&] { return publish(program, typed, factory); },
        {}};
    return takeTurns(RoundCount, {baseline, run, firstLogin});
}

Rounds measureWindow()
{
    FtpTestServer server(SlowLink);
    ProgramFolder program(300);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    bool ok = server.error().isEmpty() && program.ok && !curl.isEmpty();
    QList<PhotoFile> manifest;
    for (auto it = program.photos.cbegin(); ok && it != program.photos.cend(); ++it) {
        ok = server.writeFile(QStringLiteral("torvane/img/") + it.key(), it.value());
        manifest.append(
            {it.key(), it.value().size(), QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex()});
    }
    if (!ok ||
        !server.writeFile(QStringLiteral("torvane/img/.tesmar-publicado"), PublishPlanner::formatManifest(manifest))) {
        return failed("no server, files or curl");
    }
    PublishSettings settings = settingsFor(server, true);
    settings.knownLogin = true; // the settings that worked last time
    const QString photo = program.photoPath(QStringLiteral("foto000.jpg"));
    const QString catalog = program.dir.filePath(QStringLiteral("tesmar.xml"));
    const QString base = QStringLiteral("ftp://%1/torvane/").arg(server.address());
    const QStringList arguments{QStringLiteral("-sS"),
                                QStringLiteral("--user"),
                                QStringLiteral("%1:%2").arg(QString::fromLatin1(FtpTestServer::User),
                                                            QString::fromLatin1(FtpTestServer::Password)),
                                QStringLiteral("-T"),
                                photo,
                                base + QStringLiteral("img/foto000.jpg"),
                                QStringLiteral("-T"),
                                catalog,
                                base + QStringLiteral("tesmar.xml")};
    Contender baseline{"Baseline",
                       {},
                       [&] {
                           QProcess process;
                           return runToEnd(process, curl, arguments, 60000);
                       },
                       {}};
    const FtpClientFactory factory = CurlFtpClient::factory();
    // As the window runs it: on the clock's pauses, from the first status to the last.
    Contender window{"Window",
                     [&] {
                         return writeFile(photo, randomBytes(PhotoBytes)) &&
                                        writeFile(catalog, randomBytes(CatalogBytes))
                                    ? std::string()
                                    : "could not change the photo and the catalog";
                     },
                     [&] {
                         SleepPause pause;
                         PublishRun run(program.path(), factory, pause);
                         const PublishOutcome outcome = run.run(settings);
                         return outcome.result == PublishOutcome::Result::Finished
                                    ? std::string()
                                    : "the run failed: " + outcome.firstError.toStdString();
                     },
                     [&] {
                         return server.readFile(QStringLiteral("torvane/tesmar.xml")) == [&] {
                             QFile file(catalog);
                             return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                         }()
                                    ? std::string()
                                    : "the catalog did not arrive";
                     }};
    return takeTurns(RoundCount, {baseline, window});
}

Rounds measureSftp()
{
    SshTestServer sshd;
    if (!sshd.error().isEmpty()) {
        return failed("no SSH server: " + sshd.error().toStdString());
    }
    // The relay alone, in front of sshd: every reply of the server reaches the client 40 ms late.
    FtpTestServer relay(SlowLink + QStringList{QStringLiteral("--relay-to"), QString::number(sshd.port())});
    ProgramFolder program(300);
    QTemporaryDir sshFolder;
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    bool ok = relay.error().isEmpty() && program.ok && sshFolder.isValid() && !curl.isEmpty();
    QList<PhotoFile> manifest;
    for (auto it = program.photos.cbegin(); ok && it != program.photos.cend(); ++it) {
        ok = sshd.writeFile(QStringLiteral("torvane/img/") + it.key(), it.value());
        manifest.append(
            {it.key(), it.value().size(), QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex()});
    }
    // The server's key, known under the relay's address.
    const QByteArray keyLine = sshd.knownHostsLine();
    const QByteArray known = "[127.0.0.1]:" + QByteArray::number(relay.port()) + keyLine.mid(keyLine.indexOf(' '));
    if (!ok || !sshd.writeFile(QStringLiteral("torvane/img/.tesmar-publicado"), PublishPlanner::formatManifest(manifest)) ||
        !writeFile(sshFolder.filePath(QStringLiteral("known_hosts")), known)) {
        return failed("no relay, files or curl");
    }
    PublishSettings settings;
    settings.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
    settings.sftp = true;
    settings.user = sshd.user();
    settings.password = QString::fromUtf8(SshTestServer::Password);
    settings.remoteFolder = QStringLiteral("torvane");
    settings.onlyChanges = true;
    settings.knownLogin = true;
    const QString photo = program.photoPath(QStringLiteral("foto000.jpg"));
    const QString catalog = program.dir.filePath(QStringLiteral("tesmar.xml"));
    const QString base = QStringLiteral("sftp://127.0.0.1:%1/~/torvane/").arg(relay.port());
    const QStringList arguments{QStringLiteral("-sS"),
                                QStringLiteral("--hostpubsha256"),
                                sshd.fingerprint().mid(QStringLiteral("SHA256:").size()),
                                QStringLiteral("--user"),
                                sshd.user() + u':' + QString::fromUtf8(SshTestServer::Password),
                                QStringLiteral("-T"),
                                photo,
                                base + QStringLiteral("img/foto000.jpg"),
                                QStringLiteral("-T"),
                                catalog,
                                base + QStringLiteral("tesmar.xml")};
    Contender baseline{"Baseline",
                       {},
                       [&] {
                           QProcess process;
                           return runToEnd(process, curl, arguments, 60000);
                       },
                       {}};
    CurlFtpOptions options;
    options.sshFolder = sshFolder.path();
    const FtpClientFactory factory = CurlFtpClient::factory(options);
    Contender window{"Window",
                     [&] {
                         return writeFile(photo, randomBytes(PhotoBytes)) &&
                                        writeFile(catalog, randomBytes(CatalogBytes))
                                    ? std::string()
                                    : "could not change the photo and the catalog";
                     },
                     [&] {
                         SleepPause pause;
                         PublishRun run(program.path(), factory, pause);
                         const PublishOutcome outcome = run.run(settings);
                         return outcome.result == PublishOutcome::Result::Finished
                                    ? std::string()
                                    : "the run failed: " + outcome.firstError.toStdString();
                     },
                     {}};
    return takeTurns(RoundCount, {baseline, window});
}

// The remote site folder made empty of files (the catalog, temporary files and every photo
// with the manifest), its photo folder kept, so the next upload starts from nothing.
void clearRemoteSite(const QString& site)
{
    for (const QString& folder : QStringList{site, site + QStringLiteral("/img")}) {
        QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
            dir.remove(name);
        }
    }
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empty when the remote site holds the program's catalog and exactly its photos.
std::string checkRemoteSite(const QString& site, const ProgramFolder& program)
{
    if (fileContents(site + QStringLiteral("/tesmar.xml")) !=
        fileContents(program.dir.filePath(QStringLiteral("tesmar.xml")))) {
        return "the catalog did not arrive";
    }
    return checkRemotePhotos(site + QStringLiteral("/img"), program);
}

// The program's files laid out as the site is (tesmar.xml beside img/), for lftp's mirror.
struct SiteLayout
{
    explicit SiteLayout(const ProgramFolder& program)
    {
        ok = dir.isValid() && QDir(dir.path()).mkpath(QStringLiteral("img")) &&
             QFile::copy(program.dir.filePath(QStringLiteral("tesmar.xml")), dir.filePath(QStringLiteral("tesmar.xml")));
        for (auto it = program.photos.cbegin(); ok && it != program.photos.cend(); ++it) {
            ok = writeFile(dir.filePath(QStringLiteral("img/") + it.key()), it.value());
        }
    }
    QTemporaryDir dir;
    bool ok = false;
};

// lftp with a home of its own, so no user's settings or bookmarks change what it does.
struct Lftp
{
    Lftp()
    {
        program = QStandardPaths::findExecutable(QStringLiteral("lftp"));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const char* name : {"LFTP_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            environment.remove(QString::fromLatin1(name));
        }
    }
    bool ok() const { return home.isValid() && !program.isEmpty(); }

    // Runs the commands after logging in as user to the URL; empty when lftp exited with 0.
    std::string run(const QString& commands, const QString& login, const QString& url) const
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        // A failed command ends lftp with an exit code, not a prompt.
        const QString script = QStringLiteral("set cmd:fail-exit yes; set net:max-retries 1; ") + commands +
                               QStringLiteral("; quit");
        return runToEnd(process, program, {QStringLiteral("-u"), login, QStringLiteral("-e"), script, url}, 600000);
    }

    QTemporaryDir home;
    QString program;
    QProcessEnvironment environment;
};

// lftp's mirror of the site onto the remote folder with three connections at once.
QString mirrorCommand(const SiteLayout& site, const QString& remoteFolder)
{
    return QStringLiteral("mirror -R --parallel=3 \"%1\" \"%2\"").arg(site.dir.path(), remoteFolder);
}

// A first publish as the dealer waits for it: from the start of the run to its last status,
// through the code the window runs, onto a server with no photo and no manifest.
Contender firstPublishWindow(const QString& remoteSite,
                             const ProgramFolder& program,
                             const PublishSettings& settings,
                             const FtpClientFactory& factory)
{
    return {"Window",
            [remoteSite] {
                clearRemoteSite(remoteSite);
                return std::string();
            },
            [&program, settings, factory] {
                SleepPause pause;
                PublishRun run(program.path(), factory, pause);
                const PublishOutcome outcome = run.run(settings);
                return outcome.result == PublishOutcome::Result::Finished
                           ? std::string()
                           : "the run failed: " + outcome.firstError.toStdString();
            },
            [remoteSite, &program] { return checkRemoteSite(remoteSite, program); }};
}

Rounds measureFirstPublish()
{
    FtpTestServer server(SlowLink);
    ProgramFolder program(300);
    const SiteLayout site(program);
    const Lftp lftp;
    if (!server.error().isEmpty() || !program.ok || !site.ok || !lftp.ok()) {
        return failed("no server, files or lftp");
    }
    const QString remoteSite = server.root() + QStringLiteral("/torvane");
    QDir(remoteSite).mkpath(QStringLiteral("img"));
    const QString login =
        QStringLiteral("%1,%2").arg(QString::fromLatin1(FtpTestServer::User), QString::fromLatin1(FtpTestServer::Password));
    const QString url = QStringLiteral("ftp://%1").arg(server.address());
    const Contender baseline{"Baseline",
                             [&] {
                                 clearRemoteSite(remoteSite);
                                 return std::string();
                             },
                             [&] {
                                 return lftp.run(QStringLiteral("set ftp:ssl-allow no; ") +
                                                     mirrorCommand(site, QStringLiteral("/torvane")),
                                                 login,
                                                 url);
                             },
                             [&] { return checkRemoteSite(remoteSite, program); }};
    // The password was just typed: the further connections wait for the first login.
    const PublishSettings settings = settingsFor(server, true);
    return takeTurns(FirstPublishRounds,
                     {baseline, firstPublishWindow(remoteSite, program, settings, CurlFtpClient::factory())});
}

Rounds measureFirstPublishSftp()
{
    SshTestServer sshd;
    if (!sshd.error().isEmpty()) {
        return failed("no SSH server: " + sshd.error().toStdString());
    }
    FtpTestServer relay(SlowLink + QStringList{QStringLiteral("--relay-to"), QString::number(sshd.port())});
    ProgramFolder program(300);
    const SiteLayout site(program);
    const Lftp lftp;
    QTemporaryDir sshFolder; // our client's known_hosts
    QTemporaryDir lftpKeys;  // lftp's ssh logs in with a key of its own
    const QByteArray keyLine = sshd.knownHostsLine();
    const QByteArray known = "[127.0.0.1]:" + QByteArray::number(relay.port()) + keyLine.mid(keyLine.indexOf(' '));
    if (!relay.error().isEmpty() || !program.ok || !site.ok || !lftp.ok() || !sshFolder.isValid() ||
        !lftpKeys.isValid() || !sshd.authorizeNewKey(lftpKeys.path()) ||
        !sshd.writeFile(QStringLiteral("torvane/img/.vacia"), {}) ||
        !writeFile(sshFolder.filePath(QStringLiteral("known_hosts")), known)) {
        return failed("no relay, files, keys or lftp");
    }
    const QString remoteSite = sshd.home() + QStringLiteral("/torvane");
    const QString connect = QStringLiteral("ssh -a -x -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                                           "-o BatchMode=yes -o LogLevel=ERROR -i %1")
                                .arg(lftpKeys.filePath(QStringLiteral("id_ed25519")));
    const QString url = QStringLiteral("sftp://127.0.0.1:%1").arg(relay.port());
    const Contender baseline{"Baseline",
                             [&] {
                                 clearRemoteSite(remoteSite);
                                 return std::string();
                             },
                             [&] {
                                 return lftp.run(QStringLiteral("set sftp:connect-program \"%1\"; ").arg(connect) +
                                                     mirrorCommand(site, QStringLiteral("torvane")),
                                                 sshd.user() + u',',
                                                 url);
                             },
                             [&] { return checkRemoteSite(remoteSite, program); }};
    PublishSettings settings;
    settings.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
    settings.sftp = true;
    settings.user = sshd.user();
    settings.password = QString::fromUtf8(SshTestServer::Password);
    settings.remoteFolder = QStringLiteral("torvane");
    settings.onlyChanges = true;
    CurlFtpOptions options;
    options.sshFolder = sshFolder.path();
    return takeTurns(FirstPublishRounds,
                     {baseline, firstPublishWindow(remoteSite, program, settings, CurlFtpClient::factory(options))});
}

// Whole runs one after another: one that hangs for a while on a reply or a data connection
// shows as far slower than the median run.
constexpr int StallRuns = 20;
constexpr double StallSeconds = 1.0;

struct StallFigures
{
    double median = 0;
    double slowest = 0;
    int slowestRun = 0;  // counted from 1
    std::string error;   // the measurement failed
    std::string stalled; // the runs at least StallSeconds over the median
};

StallFigures measureStall()
{
    StallFigures figures;
    LoopbackFixture& f = loopbackFixture();
    if (!f.ok()) {
        figures.error = "no server or files";
        return figures;
    }
    const Rounds rounds = takeTurns(
        StallRuns,
        {publishContender("Run", f.server, f.program, settingsFor(f.server, false), CurlFtpClient::factory())});
    if (!rounds.error.empty()) {
        figures.error = rounds.error;
        return figures;
    }
    const std::vector<double>& runs = rounds.seconds.at("Run");
    std::vector<double> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    figures.median = sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    const auto slowest = std::max_element(runs.begin(), runs.end());
    figures.slowest = *slowest;
    figures.slowestRun = static_cast<int>(slowest - runs.begin()) + 1;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i] - figures.median >= StallSeconds) {
            figures.stalled += (figures.stalled.empty() ? "" : ", ") +
                               QStringLiteral("run %1 took %2 s").arg(i + 1).arg(runs[i], 0, 'f', 2).toStdString();
        }
    }
    if (!figures.stalled.empty()) {
        figures.stalled =
            QStringLiteral("stalled against the median of %1 s: ").arg(figures.median, 0, 'f', 2).toStdString() +
            figures.stalled;
    }
    return figures;
}

const StallFigures& stallFigures()
{
    static const StallFigures figures = measureStall();
    return figures;
}

// One contender's timings as the iterations of its benchmark.
void report(benchmark::State& state, const Rounds& rounds, const std::string& contender)
{
    if (!rounds.error.empty()) {
        state.SkipWithError(rounds.error.c_str());
        return;
    }
    const std::vector<double>& times = rounds.seconds.at(contender);
    std::size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(times.at(i++));
    }
}

// Registers "<group>/<contender>" for every contender of a measurement, taken once, when the
// first of them runs.
void registerMeasurement(const std::string& group,
                         const Rounds& (*rounds)(),
                         int count,
                         const std::vector<std::string>& contenders)
{
    for (const std::string& contender : contenders) {
        benchmark::RegisterBenchmark(
            (group + '/' + contender).c_str(),
            [rounds, contender](benchmark::State& state) { report(state, rounds(), contender); })
            ->UseManualTime()
            ->Iterations(count)
            ->Unit(benchmark::kMillisecond);
    }
}

template <Rounds (*measure)()> const Rounds& once()
{
    static const Rounds rounds = measure();
    return rounds;
}

void registerBenchmarks()
{
    registerMeasurement("Publish", once<measurePublish>, RoundCount, {"Baseline", "PublishRun"});
    registerMeasurement(
        "Republish", once<measureRepublish>, RoundCount, {"Baseline", "OneChanged", "OneChangedNewLogin"});
    registerMeasurement("Window", once<measureWindow>, RoundCount, {"Baseline", "Window"});
    registerMeasurement("SFTP", once<measureSftp>, RoundCount, {"Baseline", "Window"});
    registerMeasurement("FirstPublish", once<measureFirstPublish>, FirstPublishRounds, {"Baseline", "Window"});
    registerMeasurement(
        "FirstPublishSFTP", once<measureFirstPublishSftp>, FirstPublishRounds, {"Baseline", "Window"});

    // The median run is the baseline the slowest is held against.
    benchmark::RegisterBenchmark("Stall/Baseline",
                                 [](benchmark::State& state) {
                                     const StallFigures& figures = stallFigures();
                                     if (!figures.error.empty()) {
                                         state.SkipWithError(figures.error.c_str());
                                         return;
                                     }
                                     for (auto _ : state) {
                                         state.SetIterationTime(figures.median);
                                     }
                                     state.SetLabel("median of " + std::to_string(StallRuns) + " runs");
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Stall/Slowest",
                                 [](benchmark::State& state) {
                                     const StallFigures& figures = stallFigures();
                                     const std::string& error = figures.error.empty() ? figures.stalled : figures.error;
                                     if (!error.empty()) {
                                         state.SkipWithError(error.c_str());
                                         return;
                                     }
                                     for (auto _ : state) {
                                         state.SetIterationTime(figures.slowest);
                                     }
                                     state.SetLabel("run " + std::to_string(figures.slowestRun));
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    registerBenchmarks();
    return RunBenchmarksWithRatios(argc, argv);
}
