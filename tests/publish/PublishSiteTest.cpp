// Publishing the gallery and the web site beside the catalog, against real FTP and SFTP servers.
#include "FakeFtpClient.h"
#include "FtpTestServer.h"
#include "NotingClient.h"
#include "PublishRun.h"
#include "SshTestServer.h"
#include "transport/CurlFtpClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using Result = PublishOutcome::Result;

// A catalog's folder: the catalog, a thumbnail, a gallery of two vehicles and their web site.
class DealerFolder
{
public:
    DealerFolder()
    {
        write(QStringLiteral("tesmar.xml"), "<Catalogo><Vehiculo/><Vehiculo/></Catalogo>\n");
        write(QStringLiteral("jpg/uno.jpg"), "miniatura uno");
        for (const char* name : {"uno-1.jpg", "uno-2.jpg", "dos-1.jpg"}) {
            picture(QString::fromLatin1(name), QByteArray("grande ") + name);
        }
        for (const char* page : {"index.html",
                                 "pagina-2.html",
                                 "vehiculo/uno.html",
                                 "vehiculo/dos.html",
                                 "estilo.css",
                                 "sitemap.xml",
                                 "vehiculos.js",
                                 "404.html"}) {
            write(QStringLiteral("sitio/") + QString::fromLatin1(page), QByteArray("primera versión de ") + page);
        }
    }

    void write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        files[relative] = bytes;
    }
    void remove(const QString& relative)
    {
        ASSERT_TRUE(QFile::remove(dir.filePath(relative)));
        files.erase(relative);
    }
    // A gallery picture and its preview.
    void picture(const QString& name, const QByteArray& bytes)
    {
        write(QStringLiteral("jpg/galeria/") + name, bytes);
        write(QStringLiteral("jpg/galeria/480/") + name, "vista " + bytes);
    }

    // The site as the program hands it to the run.
    SiteUpload site() const
    {
        SiteUpload upload;
        upload.folder = dir.filePath(QStringLiteral("sitio"));
        for (const auto& [relative, bytes] : files) {
            if (relative.startsWith(QLatin1String("sitio/"))) {
                upload.files.append({relative.mid(6),
                                     bytes.size(),
                                     QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()});
            }
        }
        upload.indexes = {QStringLiteral("index.html"),
                          QStringLiteral("pagina-2.html"),
                          QStringLiteral("sitemap.xml"),
                          QStringLiteral("vehiculos.js")};
        return upload;
    }

    QTemporaryDir dir;
    std::map<QString, QByteArray> files; // by path under dir
};

// A server of either protocol, seen from the test: where its files are and how to log in.
class Host
{
public:
    virtual ~Host() = default;
    virtual QString error() const = 0;
    // The folder the account's paths start from, on this machine.
    virtual QString root() const = 0;
    virtual PublishSettings account() const = 0;
    virtual FtpClientFactory factory() const = 0;

    QByteArray read(const QString& relative) const
    {
        QFile file(root() + u'/' + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no está)");
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(root() + u'/' + relative); }
};

class FtpHost : public Host
{
public:
    QString error() const override { return m_server.error(); }
    QString root() const override { return m_server.root(); }
    PublishSettings account() const override
    {
        PublishSettings s;
        s.server = m_server.address();
        s.user = QString::fromLatin1(FtpTestServer::User);
        s.password = QString::fromLatin1(FtpTestServer::Password);
        s.remoteFolder = QStringLiteral("/torvane");
        return s;
    }
    FtpClientFactory factory() const override { return CurlFtpClient::factory(); }

private:
    FtpTestServer m_server;
};

class SftpHost : public Host
{
public:
    SftpHost()
    {
        QFile knownHosts(m_sshFolder.filePath(QStringLiteral("known_hosts")));
        if (knownHosts.open(QIODevice::WriteOnly)) {
            knownHosts.write(m_server.knownHostsLine());
        }
    }
    QString error() const override { return m_server.error(); }
    QString root() const override { return m_server.home(); }
    PublishSettings account() const override
    {
        PublishSettings s;
        s.server = m_server.address();
        s.sftp = true;
        s.user = m_server.user();
        s.password = QString::fromUtf8(SshTestServer::Password);
        s.remoteFolder = QStringLiteral("torvane"); // in the login folder
        return s;
    }
    FtpClientFactory factory() const override
    {
        CurlFtpOptions options;
        options.sshFolder = m_sshFolder.path();
        return CurlFtpClient::factory(options);
    }

private:
    SshTestServer m_server;
    QTemporaryDir m_sshFolder;
};

class PublishSiteTest : public ::testing::TestWithParam<bool>
{
protected:
    struct RecordedRunNotes
    {
        PublishOutcome outcome;
        QStringList statuses;
        QStringList notes;
        // The changes made in one remote folder, its path cut off.
        QStringList in(const QString& remoteFolder, const QString& kind) const
        {
            QStringList found;
            for (const QString& note : notes) {
                const QString prefix = kind + u' ' + remoteFolder + u'/';
                if (note.startsWith(prefix) && !note.mid(prefix.size()).contains(u'/') &&
                    !note.contains(QLatin1String(".tesmar-publicado"))) {
                    found.append(note.mid(prefix.size()));
                }
            }
            found.sort();
            return found;
        }
        qsizetype at(const QString& note) const { return notes.indexOf(note); }
    };

    // One SSH server for the suite: making one takes a while.
    static void TearDownTestSuite()
    {
        delete sftp;
        sftp = nullptr;
    }

    void SetUp() override
    {
        if (GetParam()) {
            if (!sftp) {
                sftp = new SftpHost;
            }
            host = sftp;
        } else {
            ftp = std::make_unique<FtpHost>();
            host = ftp.get();
        }
        if (!host->error().isEmpty()) {
            GTEST_SKIP() << "no server for the test: " << host->error().toStdString();
        }
        // The dealer's folder on the server, with files of the dealer's own beside the catalog.
        QDir(host->root() + QStringLiteral("/torvane")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(host->root() + QStringLiteral("/torvane/img")));
        for (const char* own : {"torvane/contacto.html", "torvane/banner.jpg"}) {
            dealersOwn(QString::fromLatin1(own), "del concesionario");
        }
    }

    // A file of the dealer's own on the server, which the account may write over.
    void dealersOwn(const QString& relative, const QByteArray& bytes)
    {
        QFile file(host->root() + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (GetParam()) {
            // The account writes in its own folder.
            ASSERT_TRUE(runProgram(QStringLiteral("chown"),
                                   {QStringLiteral("-R"),
                                    QStringLiteral("%1:").arg(sftp->account().user),
                                    host->root() + QStringLiteral("/torvane")}));
        }
    }

    // One run of changes, noting what it changed on the server.
    RecordedRunNotes publish(bool withSite = true, bool onlyChanges = true)
    {
        RecordedRunNotes r;
        const FtpClientFactory real = host->factory();
        PublishRun run(
            folder.dir.path(),
            [&](const std::atomic<bool>& c) -> std::unique_ptr<FtpClient> {
                return std::make_unique<NotingClient>(real(c), r.notes);
            },
            pause);
        if (withSite) {
            run.setSite(folder.site());
        }
        run.setReplaceForeignQuestion(replaceForeign);
        QObject::connect(&run, &PublishRun::statusChanged, [&r](const QString& s) { r.statuses.append(s); });
        PublishSettings settings = host->account();
        settings.onlyChanges = onlyChanges;
        r.outcome = run.run(settings);
        return r;
    }

    // Everything of the folder is on the server as it is on the computer: the thumbnail in img/, the gallery in
    // img/galeria/ as under jpg/galeria/, the site beside the catalog.
    void expectPublished()
    {
        for (const auto& [relative, bytes] : folder.files) {
            QString remote = relative;
            if (relative.startsWith(QLatin1String("jpg/"))) {
                remote = QStringLiteral("img/") + relative.mid(4);
            } else if (relative.startsWith(QLatin1String("sitio/"))) {
                remote = relative.mid(6);
            }
            EXPECT_EQ(host->read(QStringLiteral("torvane/") + remote), bytes) << remote.toStdString();
        }
        EXPECT_EQ(host->read(QStringLiteral("torvane/contacto.html")), "del concesionario");
        EXPECT_EQ(host->read(QStringLiteral("torvane/banner.jpg")), "del concesionario");
    }

    QString remote(const QString& relative) const { return host->account().remoteFolder + u'/' + relative; }

    static inline SftpHost* sftp = nullptr;
    std::unique_ptr<FtpHost> ftp;
    Host* host = nullptr;
    RecordingPause pause;
    DealerFolder folder;
    PublishRun::ReplaceForeignQuestion replaceForeign; // none: files of others are kept
};

TEST_P(PublishSiteTest, FirstPublishPutsTheSiteAndTheGalleryOnTheServer)
{
    const RecordedRunNotes r = publish();
    EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
    expectPublished();
    // Every file new: under its own name; the folders the server lacked are made first.
    EXPECT_EQ(r.in(remote(QStringLiteral("vehiculo")), QStringLiteral("put")),
              (QStringList{QStringLiteral("dos.html"), QStringLiteral("uno.html")}));
    EXPECT_LT(r.at(QStringLiteral("mkdir ") + remote(QStringLiteral("vehiculo"))),
              r.at(QStringLiteral("put ") + remote(QStringLiteral("vehiculo/uno.html"))));
    EXPECT_LT(r.at(QStringLiteral("mkdir ") + remote(QStringLiteral("img/galeria"))),
              r.at(QStringLiteral("mkdir ") + remote(QStringLiteral("img/galeria/480"))));
    // The pages before the catalog takes its place, the index pages after it, index.html last of all.
    const qsizetype catalog =
        r.at(QStringLiteral("rename %1 -> tesmar.xml").arg(remote(QStringLiteral("tesmar.xml.tmp"))));
    EXPECT_LT(r.at(QStringLiteral("put ") + remote(QStringLiteral("vehiculo/dos.html"))), catalog);
    EXPECT_LT(r.at(QStringLiteral("put ") + remote(QStringLiteral("img/galeria/uno-1.jpg"))), catalog);
    EXPECT_GT(r.at(QStringLiteral("put ") + remote(QStringLiteral("pagina-2.html"))), catalog);
    EXPECT_EQ(r.notes.filter(QStringLiteral(".html")).last(),
              QStringLiteral("put ") + remote(QStringLiteral("index.html")));
    EXPECT_TRUE(r.statuses.contains(QStringLiteral("Subiendo Galería...")));
    EXPECT_TRUE(r.statuses.contains(QStringLiteral("Subiendo Sitio Web...")));
    EXPECT_TRUE(r.statuses.contains(QStringLiteral("Subiendo Índice del Sitio Web...")));
    EXPECT_EQ(r.statuses.last(), QStringLiteral("Finalizado."));

    // Nothing changed: only the catalog goes again (as it always does); the site says so.
    const RecordedRunNotes again = publish();
    EXPECT_EQ(again.outcome.result, Result::Finished) << again.outcome.firstError.toStdString();
    EXPECT_EQ(again.notes,
              (QStringList{QStringLiteral("put ") + remote(QStringLiteral("tesmar.xml.tmp")),
                           QStringLiteral("rename %1 -> tesmar.xml").arg(remote(QStringLiteral("tesmar.xml.tmp")))}));
    EXPECT_TRUE(again.statuses.contains(QStringLiteral("Sitio Web sin cambios.")));
}

TEST_P(PublishSiteTest, AChangedVehicleSendsOnlyItsPageTheIndexesAndItsChangedPictures)
{
    ASSERT_EQ(publish().outcome.result, Result::Finished);

    // The first vehicle changed: its page, the index pages, the sitemap and the list, and one picture.
    for (const char* page : {"vehiculo/uno.html", "index.html", "pagina-2.html", "sitemap.xml", "vehiculos.js"}) {
        folder.write(QStringLiteral("sitio/") + QString::fromLatin1(page), QByteArray("segunda versión de ") + page);
    }
    // Turned with the same size: only its content and time tell it changed.
    folder.picture(QStringLiteral("uno-2.jpg"), "GRANDE uno-2.jpg");
    const RecordedRunNotes r = publish();
    EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
    expectPublished();
    // Each changed file under a temporary name, renamed over the old one.
    EXPECT_EQ(r.in(remote(QStringLiteral("vehiculo")), QStringLiteral("put")),
              QStringList{QStringLiteral("uno.html.tesmar-tmp")});
    EXPECT_EQ(r.in(host->account().remoteFolder, QStringLiteral("put")),
              (QStringList{QStringLiteral("index.html.tesmar-tmp"),
                           QStringLiteral("pagina-2.html.tesmar-tmp"),
                           QStringLiteral("sitemap.xml.tesmar-tmp"),
                           QStringLiteral("tesmar.xml.tmp"),
                           QStringLiteral("vehiculos.js.tesmar-tmp")}));
    EXPECT_EQ(r.in(remote(QStringLiteral("img/galeria")), QStringLiteral("put")),
              QStringList{QStringLiteral("uno-2.jpg.tesmar-tmp")});
    EXPECT_EQ(r.in(remote(QStringLiteral("img/galeria/480")), QStringLiteral("put")),
              QStringList{QStringLiteral("uno-2.jpg.tesmar-tmp")});
    EXPECT_EQ(r.notes.filter(QStringLiteral("delete")), QStringList());
}

TEST_P(PublishSiteTest, ADeletedVehiclesPageAndPicturesGoAfterTheIndex)
{
    ASSERT_EQ(publish().outcome.result, Result::Finished);

    folder.remove(QStringLiteral("sitio/vehiculo/dos.html"));
    folder.remove(QStringLiteral("jpg/galeria/dos-1.jpg"));
    folder.remove(QStringLiteral("jpg/galeria/480/dos-1.jpg"));
    folder.write(QStringLiteral("sitio/index.html"), "sin el segundo");
    const RecordedRunNotes r = publish();
    EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
    expectPublished();
    const QStringList gone{remote(QStringLiteral("vehiculo/dos.html")),
                           remote(QStringLiteral("img/galeria/dos-1.jpg")),
                           remote(QStringLiteral("img/galeria/480/dos-1.jpg"))};
    const qsizetype index =
        r.at(QStringLiteral("rename %1 -> index.html").arg(remote(QStringLiteral("index.html.tesmar-tmp"))));
    ASSERT_GE(index, 0) << r.notes.join(u'\n').toStdString();
    for (const QString& path : gone) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_GT(r.at(QStringLiteral("delete ") + path), index);
    }
    EXPECT_FALSE(host->exists(QStringLiteral("torvane/vehiculo/dos.html")));
    EXPECT_FALSE(host->exists(QStringLiteral("torvane/img/galeria/dos-1.jpg")));
    EXPECT_FALSE(host->exists(QStringLiteral("torvane/img/galeria/480/dos-1.jpg")));
    // Nothing else: the dealer's own files beside the catalog stay.
    EXPECT_EQ(r.notes.filter(QStringLiteral("delete ")).size(), gone.size()) << r.notes.join(u'\n').toStdString();
    EXPECT_TRUE(r.statuses.contains(PublishRun::staleFilesText(3)));
}

// A home page and an error page someone made by hand stay until the operator agrees to replace them; the rest of
// the site goes up meanwhile, and once replaced they are the site's own and nobody is asked again.
TEST_P(PublishSiteTest, FilesOfOthersWhereTheSitePutsItsOwnAreReplacedOnlyWithTheOperatorsWord)
{
    dealersOwn(QStringLiteral("torvane/index.html"), "hecha a mano");
    dealersOwn(QStringLiteral("torvane/404.html"), "hecha a mano");
    const QStringList foreign{remote(QStringLiteral("404.html")), remote(QStringLiteral("index.html"))};

    // Without a question (and then with a "no"): kept, said so, and everything else published.
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "answered no" : "no question");
        QList<QStringList> questions;
        if (asked) {
            replaceForeign = [&](const QStringList& files) {
                questions.append(files);
                return false;
            };
        }
        const RecordedRunNotes r = publish();
        EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
        EXPECT_EQ(host->read(QStringLiteral("torvane/index.html")), "hecha a mano");
        EXPECT_EQ(host->read(QStringLiteral("torvane/404.html")), "hecha a mano");
        EXPECT_EQ(host->read(QStringLiteral("torvane/vehiculo/uno.html")), "primera versión de vehiculo/uno.html");
        EXPECT_EQ(host->read(QStringLiteral("torvane/pagina-2.html")), "primera versión de pagina-2.html");
        EXPECT_TRUE(r.statuses.contains(PublishRun::keptForeignText(2))) << r.statuses.join(u'\n').toStdString();
        EXPECT_EQ(r.notes.filter(QStringLiteral("index.html")), QStringList());
        EXPECT_EQ(questions, asked ? QList<QStringList>{foreign} : QList<QStringList>());
    }

    // "Yes": replaced like any changed file; from then on they are the site's.
    int questions = 0;
    replaceForeign = [&](const QStringList& files) {
        EXPECT_EQ(files, foreign);
        ++questions;
        return true;
    };
    const RecordedRunNotes yes = publish();
    EXPECT_EQ(yes.outcome.result, Result::Finished) << yes.outcome.firstError.toStdString();
    expectPublished();
    EXPECT_EQ(questions, 1);
    folder.write(QStringLiteral("sitio/index.html"), "segunda versión");
    const RecordedRunNotes after = publish();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(host->read(QStringLiteral("torvane/index.html")), "segunda versión");
    EXPECT_FALSE(after.statuses.contains(PublishRun::keptForeignText(1)));
}

TEST_P(PublishSiteTest, WithoutTheSiteNoSiteFileIsSentOrDeleted)
{
    const RecordedRunNotes r = publish(false);
    EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
    EXPECT_EQ(r.in(host->account().remoteFolder, QStringLiteral("put")), QStringList{QStringLiteral("tesmar.xml.tmp")});
    EXPECT_TRUE(r.notes.filter(QStringLiteral("vehiculo")).isEmpty());
    EXPECT_FALSE(host->exists(QStringLiteral("torvane/index.html")));
    // The gallery goes up all the same.
    EXPECT_EQ(host->read(QStringLiteral("torvane/img/galeria/uno-1.jpg")), "grande uno-1.jpg");

    // Published once with the site, then without it: the site stays as it was.
    ASSERT_EQ(publish().outcome.result, Result::Finished);
    folder.remove(QStringLiteral("sitio/vehiculo/dos.html"));
    const RecordedRunNotes off = publish(false);
    EXPECT_TRUE(off.notes.filter(QStringLiteral("vehiculo")).isEmpty());
    EXPECT_TRUE(host->exists(QStringLiteral("torvane/vehiculo/dos.html")));
}

TEST_P(PublishSiteTest, AFullRunSendsEveryFileAgainAfterTheSpecifiedSteps)
{
    ASSERT_EQ(publish().outcome.result, Result::Finished);
    const RecordedRunNotes r = publish(true, false);
    EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
    expectPublished();
    EXPECT_EQ(r.in(remote(QStringLiteral("vehiculo")), QStringLiteral("put")),
              (QStringList{QStringLiteral("dos.html.tesmar-tmp"), QStringLiteral("uno.html.tesmar-tmp")}));
    // The specified steps keep their order; the gallery and the site come before the end.
    const qsizetype photos = r.statuses.indexOf(QStringLiteral("Subiendo Fotos..."));
    EXPECT_GT(photos, r.statuses.indexOf(QStringLiteral("Subiendo XML...")));
    EXPECT_GT(r.statuses.indexOf(QStringLiteral("Subiendo Galería...")), photos);
    EXPECT_GT(r.statuses.indexOf(QStringLiteral("Subiendo Sitio Web...")), photos);
    EXPECT_EQ(r.statuses.last(), QStringLiteral("Finalizado."));
}

// A page the site no longer has goes only once the index pages that led to it are replaced; while it cannot go,
// the manifest keeps naming it, so a later run still deletes it.
TEST(PublishSiteFake, StalePagesWaitForTheIndexAndStayNamedUntilDeleted)
{
    DealerFolder folder;
    auto log = std::make_shared<FakeFtpLog>();
    log->remoteNames = {QStringLiteral("viejo.html")}; // in every folder the fake lists
    const QString manifest = QStringLiteral("/torvane/.tesmar-publicado");
    log->remoteFiles[manifest] =
        PublishPlanner::formatManifest({{QStringLiteral("viejo.html"), 1, QByteArray(64, '0')}});
    QByteArray written;
    log->onCall = [&](const QString& call) {
        const QString prefix = QStringLiteral("put %1 <- ").arg(PublishPlanner::temporaryName(manifest));
        if (call.startsWith(prefix)) {
            QFile file(call.mid(prefix.size()));
            written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
    };
    RecordingPause pause;
    PublishSettings settings;
    settings.server = QStringLiteral("ftp.concesionario.es");
    const auto publish = [&] {
        log->calls.clear();
        written.clear();
        PublishRun run(folder.dir.path(), fakeFactory(log), pause);
        run.setSite(folder.site());
        return run.run(settings);
    };
    const QString deletion = QStringLiteral("delete /torvane/viejo.html");
    const auto indexPut = [&log] {
        // The whole call must match: its local path follows.
        return log->calls.indexOf(QRegularExpression(QStringLiteral("put /torvane/index\\.html <- .*")));
    };

    // The index fails: the old page stays, and so does its line in the manifest.
    ASSERT_EQ(publish().result, Result::Finished);
    const qsizetype index = indexPut();
    ASSERT_GE(index, 0) << log->calls.join(u'\n').toStdString();
    EXPECT_GT(log->calls.indexOf(deletion), index);
    log->failAt = int(index) + 1;
    const PublishOutcome failed = publish();
    EXPECT_EQ(failed.result, Result::FinishedWithErrors);
    EXPECT_TRUE(failed.firstError.startsWith(QStringLiteral("/torvane/index.html: ")))
        << failed.firstError.toStdString();
    EXPECT_FALSE(log->calls.contains(deletion));
    EXPECT_TRUE(written.contains("\nviejo.html\t")) << written.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Protocols, PublishSiteTest, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? std::string("SFTP") : std::string("FTP");
});

} // namespace
