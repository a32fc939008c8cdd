/*
 * Runs whole publications and checks the status texts, the outcome and the calls or files that
 * result. Two kinds of server are used: a fake that logs its calls and can refuse one by its
 * number, and a real FTP server on the loopback interface whose files are read back. ProgramFolder
 * supplies the local catalog and photos, and record() connects to the signals before it starts the
 * run, so no status is lost. A full run deletes the old photos, sends the catalog and then the
 * local files; a run of changes sends the photos that differ, puts the catalog in place and only
 * then deletes.
 */
#include "PublishRun.h"

#include "transport/CurlFtpClient.h"
#include "FakeFtpClient.h"
#include "NotingClient.h"
#include "FtpTestServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Result = PublishOutcome::Result;

// A program folder with a catalog and a photo folder.
class ProgramFolder
{
public:
    // An empty photo list leaves the jpg folder uncreated, because only write() makes folders.
    explicit ProgramFolder(bool withCatalog = true,
                           QStringList photos = {
                               QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("notas.txt")})
    {
        if (withCatalog) {
            catalog = "<?xml version=\"1.0\"?>\n<Catalogo><Vehiculo><Marca>Renault</Marca></Vehiculo></Catalogo>\n";
            write(QStringLiteral("tesmar.xml"), catalog);
        }
        for (const QString& name : photos) {
            // photoBytes grows by one entry per photo, so the sizes are 4096, 4196, 4296 and no
            // two photos made here are equal in size.
            QByteArray bytes(4096 + static_cast<int>(photoBytes.size()) * 100, Qt::Uninitialized);
            for (char& b : bytes) {
                // Random contents keep an older copy on the server from matching by chance.
                b = static_cast<char>(QRandomGenerator::global()->bounded(256));
            }
            photoBytes[name] = bytes;
            write(QStringLiteral("jpg/") + name, bytes);
        }
    }

    // ASSERT_TRUE needs a function that returns void, and it leaves only this one: after a failed
    // open the caller carries on. The file is flushed and closed when it goes out of scope.
    void write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString path() const { return dir.path(); }
    QString local(const QString& relative) const { return dir.filePath(relative); }

    QTemporaryDir dir;
    QByteArray catalog;
    // The bytes the tests expect on the server, kept apart from the files on disk: a test that
    // rewrites a photo must update both. The map also gives the names in sorted order.
    std::map<QString, QByteArray> photoBytes;
};

// Describes a full run; tests of a run of changes switch onlyChanges on. remoteFolder keeps its
// default, which the expected paths show as /torvane.
PublishSettings account(const QString& server = QStringLiteral("ftp.concesionario.es"))
{
    PublishSettings s;
    s.server = server;
    s.user = QString::fromLatin1(FtpTestServer::User);
    s.password = QString::fromLatin1(FtpTestServer::Password);
    s.onlyChanges = false;
    return s;
}

// Runs once, collecting what the operator would see.
struct RecordedRun
{
    PublishOutcome outcome;
    QStringList statuses;
    // Stays at -1, -1 if no progress is signalled, which differs from a count of zero.
    std::pair<int, int> lastProgress{-1, -1};
};

// The lambdas hold a reference to the local r and stay connected as long as the run object exists,
// so a PublishRun is recorded once and then dropped.
RecordedRun record(PublishRun& run, const PublishSettings& settings)
{
    RecordedRun r;
    QObject::connect(&run, &PublishRun::statusChanged, [&r](const QString& s) { r.statuses.append(s); });
    QObject::connect(&run, &PublishRun::progressChanged, [&r](int done, int total) { r.lastProgress = {done, total}; });
    r.outcome = run.run(settings);
    return r;
}

// The calls without those that write the manifest.
QStringList withoutManifest(QStringList calls)
{
    // Matches the manifest's name anywhere in the call, so its upload under a temporary name and
    // the rename both go. A photo sent as a.jpg.tesmar-tmp stays.
    calls.removeIf([](const QString& call) { return call.contains(QStringLiteral(".tesmar-publicado")); });
    return calls;
}

// A run that gets as far as the listing begins with these four, so tests look for the first text
// of the next step at index 4.
const QStringList Opening{QStringLiteral("Buscando el Servidor..."),
                          QStringLiteral("Conectando al Servidor..."),
                          QStringLiteral("Conectado"),
                          QStringLiteral("Buscando Archivo de Fotos...")};

class PublishRunFakeTest : public ::testing::Test
{
protected:
    PublishRunFakeTest()
    {
        // Two photos whose extensions differ in case, and one text file: a full run is expected to
        // delete the two and to leave leeme.txt alone.
        log->remoteNames = {QStringLiteral("old1.jpg"), QStringLiteral("OLD2.JPG"), QStringLiteral("leeme.txt")};
    }

    RecordedRun publish(const PublishSettings& settings = account())
    {
        // Each call makes a new run but shares the log and the pause, so calls and waits pile up
        // until a test clears them.
        PublishRun run(folder.path(), fakeFactory(log), pause);
        return record(run, settings);
    }

    QString put(const QString& remote, const QString& localRelative) const
    {
        // The fake's wording for an upload, with the full local path after the arrow. Giving arg()
        // both values at once keeps a percent sign in a path from being taken for a place marker.
        return QStringLiteral("put %1 <- %2").arg(remote, folder.local(localRelative));
    }

    std::shared_ptr<FakeFtpLog> log = std::make_shared<FakeFtpLog>();
    RecordingPause pause;
    ProgramFolder folder;
};

TEST_F(PublishRunFakeTest, FullRunShowsEveryStepAndDoesEveryCallInOrder)
{
    const RecordedRun r = publish();

    EXPECT_EQ(r.outcome.result, Result::Finished);
    // Each deleted photo is shown twice, by name and then by path, which gives 4 + 4 + 3 = 11
    // statuses.
    EXPECT_EQ(r.statuses,
              (Opening + QStringList{QStringLiteral("old1.jpg"),
                                     QStringLiteral("/torvane/img/old1.jpg"),
                                     QStringLiteral("OLD2.JPG"),
                                     QStringLiteral("/torvane/img/OLD2.JPG"),
                                     QStringLiteral("Subiendo XML..."),
                                     QStringLiteral("Subiendo Fotos..."),
                                     QStringLiteral("Finalizado.")}));
    // One wait of 1000 for each status, none left out and none extra.
    EXPECT_EQ(pause.waits, std::vector<int>(r.statuses.size(), 1000));
    // The old photos go before anything is sent. The catalog travels under a temporary name and
    // takes its own by a rename, so the old one stays in place until the new one is complete; the
    // photos of a full run go straight to their own names.
    EXPECT_EQ(withoutManifest(log->calls),
              (QStringList{QStringLiteral("open ftp.concesionario.es publicador tls=0"),
                           QStringLiteral("list /torvane/img/"),
                           QStringLiteral("delete /torvane/img/old1.jpg"),
                           QStringLiteral("delete /torvane/img/OLD2.JPG"),
                           put(QStringLiteral("/torvane/tesmar.xml.tmp"), QStringLiteral("tesmar.xml")),
                           QStringLiteral("rename /torvane/tesmar.xml.tmp -> tesmar.xml"),
                           put(QStringLiteral("/torvane/img/a.jpg"), QStringLiteral("jpg/a.jpg")),
                           put(QStringLiteral("/torvane/img/b.jpg"), QStringLiteral("jpg/b.jpg")),
                           put(QStringLiteral("/torvane/img/notas.txt"), QStringLiteral("jpg/notas.txt")),
                           QStringLiteral("close")}));
    // The manifest is written last, so a later run of changes starts from what the server holds.
    EXPECT_TRUE(log->calls[log->calls.size() - 3].startsWith(
        QStringLiteral("put /torvane/img/.tesmar-publicado.tesmar-tmp <- ")));
    // Counted from the end: the upload of the manifest, its rename, then close.
    EXPECT_EQ(log->calls[log->calls.size() - 2],
              QStringLiteral("rename /torvane/img/.tesmar-publicado.tesmar-tmp -> .tesmar-publicado"));
    // One catalog and three local files. Deletions and the manifest do not count, while notas.txt
    // does.
    EXPECT_EQ(r.lastProgress, std::make_pair(4, 4));
}

TEST_F(PublishRunFakeTest, NamesThatAreNotBarePhotoNamesAreNeverDeleted)
{
    // The list mixes folder names, path parts, control characters and wrong extensions. The name
    // with a line break would end the DELE command early and start a second one, since an FTP
    // command ends at the line break.
    log->remoteNames = {
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("../tesmar.jpg"),
        QStringLiteral("sub/a.jpg"),
        QStringLiteral("sub\\a.jpg"),
        QStringLiteral("x\r\nDELE tesmar.jpg"),
        QStringLiteral("tab\t.jpg"),
        QStringLiteral("del\x7f.jpg"),
        QStringLiteral("c1") + QChar(0x85) + QStringLiteral(".jpg"),
        QStringLiteral("foto.jpeg"),
        QStringLiteral("foto.jpg.txt"),
        QStringLiteral("ok.Jpg"),
    };
    const RecordedRun r = publish();
    EXPECT_EQ(r.outcome.result, Result::Finished);
    EXPECT_EQ(log->calls.filter(QStringLiteral("delete")), QStringList{QStringLiteral("delete /torvane/img/ok.Jpg")});
    // Indexes 4 and 5 belong to ok.Jpg and index 6 is already the next step, so the refused names
    // are not even announced.
    EXPECT_EQ(r.statuses.mid(4, 2), (QStringList{QStringLiteral("ok.Jpg"), QStringLiteral("/torvane/img/ok.Jpg")}));
    EXPECT_EQ(r.statuses.at(6), QStringLiteral("Subiendo XML..."));
}

TEST_F(PublishRunFakeTest, EveryFailingCallIsReported)
{
    // Calls of the full run: 1 open, 2 list, 3-4 delete, 5 put catalog, 6 rename, 7-9 put photos.
    const QString refusal = QStringLiteral("550 Denegado.");
    struct Case
    {
        int failAt;
        Result result;
        int failures;
        QString firstError;
    };
    // The call numbers hold for the fixture's two remote photos and three local files; other
    // contents would shift them.
    const Case cases[] = {
        {1, Result::ConnectFailed, 0, QString()},
        {2, Result::Finished, 0, QString()}, // no listing: nothing to clean
        {3, Result::FinishedWithErrors, 1, QStringLiteral("/torvane/img/old1.jpg: ") + refusal},
        {4, Result::FinishedWithErrors, 1, QStringLiteral("/torvane/img/OLD2.JPG: ") + refusal},
        {5, Result::FinishedWithErrors, 1, QStringLiteral("/torvane/tesmar.xml: ") + refusal},
        {6, Result::Finished, 0, QString()}, // rename refused: written in place instead, and said so
        {7, Result::FinishedWithErrors, 1, QStringLiteral("/torvane/img/a.jpg: ") + refusal},
        {9, Result::FinishedWithErrors, 1, QStringLiteral("/torvane/img/notas.txt: ") + refusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        // The log outlives the run, so without this the counts below would include the calls of
        // the case before.
        log->calls.clear();
        log->failAt = c.failAt;
        const RecordedRun r = publish();
        EXPECT_EQ(r.outcome.result, c.result);
        EXPECT_EQ(r.outcome.failures, c.failures);
        EXPECT_EQ(r.outcome.firstError, c.firstError);
        if (c.result == Result::ConnectFailed) {
            EXPECT_EQ(r.statuses.last(), QStringLiteral("Error: ") + refusal);
            // After a refused open nothing else is called, not even close.
            EXPECT_EQ(log->calls.size(), 1);
        } else if (c.result == Result::FinishedWithErrors) {
            // Checked against the helper and then against the full text, so a change of wording in
            // the helper shows here as well.
            EXPECT_EQ(r.statuses.last(), PublishRun::failureSummary(1, c.firstError));
            EXPECT_EQ(r.statuses.last(),
                      QStringLiteral("Finalizado con errores: 1 archivo falló. Primer error: ") + c.firstError);
            EXPECT_EQ(log->calls.last(), QStringLiteral("close"));
        } else {
            EXPECT_EQ(r.statuses.last(),
                      c.failAt == 6 ? PublishRun::catalogInPlaceText() : QStringLiteral("Finalizado."));
            // Of the cases here that finish without a failure, only the refused rename sets this
            // flag; the refused listing does not.
            EXPECT_EQ(r.outcome.catalogInPlace, c.failAt == 6);
        }
    }
}

TEST_F(PublishRunFakeTest, RefusedRenameFallsBackToWritingInPlace)
{
    log->failAt = 6;
    publish();
    // Skips open, list and two deletions. The rename is call 6, so the catalog is sent again under
    // its own name as call 7, and only then is the temporary copy deleted.
    EXPECT_EQ(log->calls.mid(4, 4),
              (QStringList{put(QStringLiteral("/torvane/tesmar.xml.tmp"), QStringLiteral("tesmar.xml")),
                           QStringLiteral("rename /torvane/tesmar.xml.tmp -> tesmar.xml"),
                           put(QStringLiteral("/torvane/tesmar.xml"), QStringLiteral("tesmar.xml")),
                           QStringLiteral("delete /torvane/tesmar.xml.tmp")}));

    // Both refused: one failure, and the temporary copy is left alone.
    log->calls.clear();
    log->failAt = 6;
    log->failAlso = {7};
    const RecordedRun r = publish();
    EXPECT_EQ(r.outcome.failures, 1);
    // The error names the catalog's own path and not the temporary one, just as when the first
    // upload is refused.
    EXPECT_EQ(r.outcome.firstError, QStringLiteral("/torvane/tesmar.xml: 550 Denegado."));
    // The filter covers the catalog and its temporary copy, while the deletions under
    // /torvane/img/ do not match it.
    EXPECT_TRUE(log->calls.filter(QStringLiteral("delete /torvane/tesmar")).isEmpty());
}

TEST_F(PublishRunFakeTest, ManyFailuresAreCountedAndTheFirstShown)
{
    // The first deletion and the three photo uploads are refused. A failure does not end the run,
    // so all four are counted, and the message keeps the earliest.
    log->failAt = 3;
    log->failAlso = {7, 8, 9};
    const RecordedRun r = publish();
    EXPECT_EQ(r.outcome.failures, 4);
    EXPECT_EQ(r.statuses.last(),
              QStringLiteral("Finalizado con errores: 4 archivos fallaron. Primer error: /torvane/img/old1.jpg: 550 "
                             "Denegado."));
}

// Files that are not photos (notes, a system's thumbnail cache) do not keep the site's photos from
// being asked about, nor count as unchanged photos.
TEST(PublishRunLocalFolder, FilesThatAreNotPhotosAreNoPhotos)
{
    ProgramFolder folder(true, {QStringLiteral("notas.txt"), QStringLiteral("Thumbs.db"), QStringLiteral(".DS_Store")});
    for (const bool onlyChanges : {false, true}) {
        SCOPED_TRACE(onlyChanges);
        auto log = std::make_shared<FakeFtpLog>();
        log->remoteNames = {QStringLiteral("old1.jpg"), QStringLiteral("OLD2.JPG"), QStringLiteral("notas.txt")};
        RecordingPause pause;
        PublishRun run(folder.path(), fakeFactory(log), pause);
        std::vector<int> asked;
        // The count passed is the number of photos the server would lose. Answering false must
        // keep them and still let the run finish.
        run.setDeleteAllQuestion([&asked](int photos) {
            asked.push_back(photos);
            return false;
        });
        PublishSettings settings = account();
        settings.onlyChanges = onlyChanges;
        const RecordedRun r = record(run, settings);
        EXPECT_EQ(r.outcome.result, Result::Finished);
        // Asked once, for old1.jpg and OLD2.JPG; the remote notas.txt is not counted.
        EXPECT_EQ(asked, std::vector<int>{2});
        EXPECT_TRUE(log->calls.filter(QStringLiteral("delete /torvane/img/")).isEmpty()) << log->calls.join(u'\n').toStdString();
    }

    // A manifest naming a photo and a note as they are: one photo unchanged, not two.
    ProgramFolder mixed(true, {QStringLiteral("a.jpg"), QStringLiteral("notas.txt")});
    // Built by hand in the form parseManifest reads: name, size and lowercase hash, parted by
    // tabs, with a line end after each entry.
    QByteArray manifest = "# tesmar-publicado 1\n";
    for (const auto& [name, bytes] : mixed.photoBytes) {
        manifest += name.toUtf8() + '\t' + QByteArray::number(bytes.size()) + '\t' +
                    QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n';
    }
    auto log = std::make_shared<FakeFtpLog>();
    // The listing names both files and remoteFiles supplies the manifest's text, so the run has
    // the two sources it needs to call a file current.
    log->remoteNames = {QStringLiteral("a.jpg"), QStringLiteral("notas.txt"), QStringLiteral(".tesmar-publicado")};
    log->remoteFiles[QStringLiteral("/torvane/img/.tesmar-publicado")] = manifest;
    RecordingPause pause;
    PublishRun run(mixed.path(), fakeFactory(log), pause);
    PublishSettings settings = account();
    settings.onlyChanges = true;
    const RecordedRun r = record(run, settings);
    // contains() compares whole entries, so a count of 2 would not pass.
    EXPECT_TRUE(r.statuses.contains(QStringLiteral("Sin cambios: 1 foto"))) << r.statuses.join(u'|').toStdString();
    // notas.txt matches the manifest as well and is not sent again, though it is left out of the
    // count shown.
    EXPECT_TRUE(log->calls.filter(QStringLiteral("put /torvane/img/")).isEmpty());
}

TEST(PublishRunLocalFolder, MissingCatalogIsAFailureAndPhotosStillGo)
{
    ProgramFolder folder(false);
    auto log = std::make_shared<FakeFtpLog>();
    RecordingPause pause;
    PublishRun run(folder.path(), fakeFactory(log), pause);
    const RecordedRun r = record(run, account());
    EXPECT_EQ(r.outcome.result, Result::FinishedWithErrors);
    // The message names the local path, since the file was not found on this computer and no
    // remote call was made for it.
    EXPECT_EQ(r.outcome.firstError,
              folder.local(QStringLiteral("tesmar.xml")) + QStringLiteral(": no se encontró el archivo local."));
    EXPECT_TRUE(log->calls.filter(QStringLiteral("tesmar.xml")).isEmpty());
    // The manifest's own upload has the same prefix and must be taken out first, or it could add a
    // fourth to the count.
    EXPECT_EQ(withoutManifest(log->calls).filter(QStringLiteral("put /torvane/img/")).size(), 3);
}

TEST(PublishRunLocalFolder, MissingPhotoFolderIsNoFailure)
{
    ProgramFolder folder(true, {});
    // With an empty photo list the folder was not created at all; removeRecursively() also returns
    // true for a folder that does not exist, so this line just makes the condition certain.
    ASSERT_TRUE(QDir(folder.local(QStringLiteral("jpg"))).removeRecursively());
    auto log = std::make_shared<FakeFtpLog>();
    RecordingPause pause;
    PublishRun run(folder.path(), fakeFactory(log), pause);
    const RecordedRun r = record(run, account());
    EXPECT_EQ(r.outcome.result, Result::Finished);
    EXPECT_EQ(r.statuses.last(), QStringLiteral("Finalizado."));
    EXPECT_TRUE(withoutManifest(log->calls).filter(QStringLiteral("put /torvane/img/")).isEmpty());
    // Only the catalog is left to send, so the total is 1.
    EXPECT_EQ(r.lastProgress, std::make_pair(1, 1));
}

// A photo folder that is there but cannot be listed is no empty folder: the run fails and
// the web site keeps its photos.
TEST(PublishRunLocalFolder, UnlistablePhotoFolderFailsAndDeletesNothing)
{
    // In both ways of running.
    const auto publishesWithoutDeleting = [](ProgramFolder& folder) {
        // The checks are gathered in one value and not made with EXPECT, because one caller runs
        // in a child process that can only hand back an exit code.
        bool ok = true;
        for (const bool onlyChanges : {false, true}) {
            auto log = std::make_shared<FakeFtpLog>();
            log->remoteNames = {QStringLiteral("a.jpg")};
            RecordingPause pause;
            PublishRun run(folder.path(), fakeFactory(log), pause);
            PublishSettings settings = account();
            settings.onlyChanges = onlyChanges;
            const RecordedRun r = record(run, settings);
            const QString reason = folder.local(QStringLiteral("jpg")) + QStringLiteral(": no se pudo leer");
            // Apart from the error text, four things must hold together: one counted failure, no
            // deletion, no photo sent, and the catalog in place all the same.
            ok = ok && r.outcome.result == Result::FinishedWithErrors && r.outcome.firstError.startsWith(reason) &&
                 r.statuses.last().startsWith(QStringLiteral("Finalizado con errores: 1 archivo falló.")) &&
                 log->calls.filter(QStringLiteral("delete")).isEmpty() &&
                 withoutManifest(log->calls).filter(QStringLiteral("put /torvane/img/")).isEmpty() &&
                 log->calls.contains(QStringLiteral("rename /torvane/tesmar.xml.tmp -> tesmar.xml"));
        }
        return ok;
    };
    {
        SCOPED_TRACE("a plain file where the folder should be");
        ProgramFolder folder(true, {});
        ASSERT_TRUE(QDir(folder.local(QStringLiteral("jpg"))).removeRecursively());
        // The path exists but is no folder, which must not be taken for an absent photo folder:
        // that one would be no failure.
        folder.write(QStringLiteral("jpg"), "no folder");
        EXPECT_TRUE(publishesWithoutDeleting(folder));
    }
    {
        SCOPED_TRACE("a folder its user may not read");
        ProgramFolder folder;
        // QTemporaryDir makes its folder for the owner alone. The child's user must be able to
        // enter it and read the catalog, so that the photo folder is the single thing it cannot
        // read.
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder.local(QStringLiteral("tesmar.xml"))).constData(), 0644), 0);
        // Undone at the end of the block, so that QTemporaryDir can empty and remove the folder.
        ASSERT_EQ(::chmod(QFile::encodeName(folder.local(QStringLiteral("jpg"))).constData(), 0), 0);
        // Permissions do not bind root: the run goes as an unprivileged user in a child process.
        EXPECT_EXIT(
            {
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                    std::_Exit(2);
                }
                std::_Exit(publishesWithoutDeleting(folder) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0),
            "");
        ::chmod(QFile::encodeName(folder.local(QStringLiteral("jpg"))).constData(), 0700);
    }
}

TEST(PublishRunLocalFolder, SubFoldersAreSkipped)
{
    ProgramFolder folder(true, {QStringLiteral("a.jpg")});
    // write() creates jpg/sub on the way. b.jpg has a photo's name but lies one level down, so a
    // single upload is expected, that of a.jpg.
    folder.write(QStringLiteral("jpg/sub/b.jpg"), "b");
    auto log = std::make_shared<FakeFtpLog>();
    RecordingPause pause;
    PublishRun run(folder.path(), fakeFactory(log), pause);
    record(run, account());
    EXPECT_EQ(withoutManifest(log->calls).filter(QStringLiteral("put /torvane/img/")).size(), 1);
}

TEST(PublishRunLocalFolder, LeftoverThumbnailTemporaryFilesAreNotUploaded)
{
    ProgramFolder folder(true, {QStringLiteral("a.jpg")});
    // The start .tesmar- together with .tmp keeps this file from being sent; the leading dot alone
    // does not, as the hidden .oculto.jpg below still goes up.
    folder.write(QStringLiteral("jpg/.tesmar-1f2e.tmp"), "half a thumbnail");
    folder.write(QStringLiteral("jpg/.oculto.jpg"), "c");
    auto log = std::make_shared<FakeFtpLog>();
    RecordingPause pause;
    PublishRun run(folder.path(), fakeFactory(log), pause);
    record(run, account());
    // The manifest must be filtered out first: its name starts with .tesmar- too and would spoil
    // both checks.
    const QStringList puts = withoutManifest(log->calls).filter(QStringLiteral("put /torvane/img/"));
    EXPECT_EQ(puts.size(), 2);
    EXPECT_TRUE(puts.filter(QStringLiteral(".tesmar-")).isEmpty());
}

TEST(PublishRunSession, NoSessionStopsAfterTheFirstStatus)
{
    ProgramFolder folder;
    RecordingPause pause;
    // The factory hands back a null pointer, so the run must end before it uses a client.
    PublishRun run(
        folder.path(), [](const std::atomic<bool>&) { return std::unique_ptr<FtpClient>(); }, pause);
    const RecordedRun r = record(run, account());
    EXPECT_EQ(r.outcome.result, Result::NoSession);
    EXPECT_EQ(r.statuses, QStringList{QStringLiteral("Buscando el Servidor...")});
}

TEST(PublishRunSession, CancelStopsWithoutFurtherStatuses)
{
    ProgramFolder folder;
    auto log = std::make_shared<FakeFtpLog>();
    log->remoteNames = {QStringLiteral("a.jpg")};
    RecordingPause pause;
    PublishRun run(folder.path(), fakeFactory(log), pause);
    // The callback gets the number of the wait, and there is one wait for each status, so 3 means
    // that the third text has been shown.
    pause.onWait = [&run](int n) {
        if (n == 3) { // after "Conectado"
            run.cancel();
        }
    };
    const RecordedRun r = record(run, account());
    EXPECT_EQ(r.outcome.result, Result::Cancelled);
    // Unlike stop(), which ends with "Detenido.", cancel() adds no closing text.
    EXPECT_EQ(r.statuses, Opening.mid(0, 3));
    EXPECT_TRUE(log->calls.filter(QStringLiteral("put")).isEmpty());
}

// Against a real server on the loopback interface.
class PublishRunServerTest : public ::testing::Test
{
protected:
    // Some tests call this again by hand, to put the old photos back or to fill a new server. An
    // ASSERT that fails during such a call leaves only SetUp, and the test goes on.
    void SetUp() override
    {
        ASSERT_TRUE(server->error().isEmpty()) << server->error().toStdString();
        ASSERT_TRUE(server->writeFile(QStringLiteral("torvane/tesmar.xml"), "<Catalogo/>"));
        ASSERT_TRUE(server->writeFile(QStringLiteral("torvane/img/viejo.jpg"), "old"));
        ASSERT_TRUE(server->writeFile(QStringLiteral("torvane/img/OTRO.JPG"), "old"));
        ASSERT_TRUE(server->writeFile(QStringLiteral("torvane/img/leeme.txt"), "keep"));
    }

    RecordedRun publish(PublishSettings settings)
    {
        PublishRun run(folder.path(), CurlFtpClient::factory(), pause);
        return record(run, settings);
    }

    PublishSettings serverAccount() const { return account(server->address()); }

    void expectEverythingPublished()
    {
        EXPECT_EQ(server->readFile(QStringLiteral("torvane/tesmar.xml")), folder.catalog);
        // leeme.txt comes from SetUp and must outlive the run; the manifest is added by the run
        // itself.
        QStringList expected{QStringLiteral("leeme.txt"), QStringLiteral(".tesmar-publicado")};
        for (const auto& [name, bytes] : folder.photoBytes) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(server->readFile(QStringLiteral("torvane/img/") + name), bytes);
            expected.append(name);
        }
        expected.sort();
        // The whole list is compared, so an old photo or a leftover temporary file fails the check
        // as much as an absent photo does. fileNames() leaves out folders, which is why img does
        // not appear in the next line.
        EXPECT_EQ(server->fileNames(QStringLiteral("torvane/img")), expected);
        EXPECT_EQ(server->fileNames(QStringLiteral("torvane")), QStringList{QStringLiteral("tesmar.xml")});
    }

    // Held by pointer so that a test can put another server in its place, with other options or
    // with nothing on it yet.
    std::unique_ptr<FtpTestServer> server = std::make_unique<FtpTestServer>();
    RecordingPause pause;
    ProgramFolder folder;
};

TEST_F(PublishRunServerTest, FullRunReplacesPhotosAndCatalog)
{
    const RecordedRun r = publish(serverAccount());
    EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
    expectEverythingPublished();

    // The two remote photos, each by name then path, in the server's order.
    ASSERT_EQ(r.statuses.size(), 11) << r.statuses.join(u'|').toStdString();
    EXPECT_EQ(r.statuses.mid(0, 4), Opening);
    QStringList shown = r.statuses.mid(4, 4);
    // The server may list its two photos in either order. Swapping the pairs as blocks puts
    // OTRO.JPG first and keeps each name ahead of its path.
    if (shown.first() != QStringLiteral("OTRO.JPG")) {
        shown = shown.mid(2) + shown.mid(0, 2);
    }
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("OTRO.JPG"),
                           QStringLiteral("/torvane/img/OTRO.JPG"),
                           QStringLiteral("viejo.jpg"),
                           QStringLiteral("/torvane/img/viejo.jpg")}));
    EXPECT_EQ(r.statuses.mid(8),
              (QStringList{QStringLiteral("Subiendo XML..."),
                           QStringLiteral("Subiendo Fotos..."),
                           QStringLiteral("Finalizado.")}));
}

TEST_F(PublishRunServerTest, TrailingSlashDoublesBeforeImg)
{
    PublishSettings settings = serverAccount();
    // The photo folder is the remote folder plus /img/, with no tidying: /torvane/ gives
    // /torvane//img/, which the server takes for the same folder.
    settings.remoteFolder = QStringLiteral("/torvane/");
    const RecordedRun r = publish(settings);
    EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
    EXPECT_TRUE(r.statuses.contains(QStringLiteral("/torvane//img/viejo.jpg")));
    expectEverythingPublished();
}

TEST_F(PublishRunServerTest, LoginFailuresEndWithTheErrorAndChangeNothing)
{
    struct Case
    {
        const char* name;
        PublishSettings settings;
        QString status;
    };
    PublishSettings wrongPassword = serverAccount();
    wrongPassword.password = QStringLiteral("otra");
    const Case cases[] = {
        {"refused login", wrongPassword, QStringLiteral("Error: 530 Usuario o clave no validos.")},
        {"closed port",
         account(QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort())),
         QStringLiteral("Error: Attempt to connect to the server failed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordedRun r = publish(c.settings);
        EXPECT_EQ(r.outcome.result, Result::ConnectFailed);
        // The run ends during the connection attempt, so "Conectado" is not shown and the error
        // takes its place as the third text.
        EXPECT_EQ(r.statuses, (QStringList{Opening[0], Opening[1], c.status}));
        EXPECT_EQ(server->readFile(QStringLiteral("torvane/tesmar.xml")), QByteArray("<Catalogo/>"));
        // The three files SetUp put there, none deleted.
        EXPECT_EQ(server->fileNames(QStringLiteral("torvane/img")).size(), 3);
    }
}

TEST_F(PublishRunServerTest, MissingRemoteImgFolderFailsEveryPhoto)
{
    ASSERT_TRUE(QDir(server->root() + QStringLiteral("/torvane/img")).removeRecursively());
    const RecordedRun r = publish(serverAccount());
    EXPECT_EQ(r.outcome.result, Result::FinishedWithErrors);
    // One failure for each local file. The listing that failed before them adds nothing to the
    // count, as with the fake.
    EXPECT_EQ(r.outcome.failures, 3);
    EXPECT_TRUE(r.outcome.firstError.startsWith(QStringLiteral("/torvane/img/a.jpg: 550 ")))
        << r.outcome.firstError.toStdString();
    // The catalog comes right after the opening texts, as there was no listing to delete from.
    EXPECT_EQ(r.statuses.mid(4, 1), QStringList{QStringLiteral("Subiendo XML...")});
    EXPECT_EQ(server->readFile(QStringLiteral("torvane/tesmar.xml")), folder.catalog);
    // No question is set here, and the full run does not create the folder by itself.
    EXPECT_FALSE(QDir(server->root() + QStringLiteral("/torvane/img")).exists());
}

// A run of changes into a folder the server lacks stops at the listing, naming the folder, and
// creates it when the operator agrees.
TEST_F(PublishRunServerTest, MissingRemoteFolderIsOfferedAndCreated)
{
    struct Case
    {
        const char* name;
        QString folder;
        QString missing; // what the question and the status name
        bool create;
    };
    const Case cases[] = {
        {"folder, refused", QStringLiteral("/noexiste"), QStringLiteral("/noexiste"), false},
        {"folder, created", QStringLiteral("/noexiste"), QStringLiteral("/noexiste"), true},
        {"photo folder, refused", QStringLiteral("/torvane"), QStringLiteral("/torvane/img"), false},
        {"photo folder, created", QStringLiteral("/torvane"), QStringLiteral("/torvane/img"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, because a folder created in one would no longer be absent in
        // the next.
        server = std::make_unique<FtpTestServer>();
        ASSERT_TRUE(server->writeFile(QStringLiteral("torvane/tesmar.xml"), "<Catalogo/>"));
        QStringList asked;
        PublishRun run(folder.path(), CurlFtpClient::factory(), pause);
        // Receives the folder found absent and the one that would be created; in these cases they
        // are the same.
        run.setCreateFolderQuestion([&asked, &c](const QString& missing, const QString& create) {
            asked << missing + QStringLiteral(" -> ") + create;
            return c.create;
        });
        PublishSettings settings = serverAccount();
        settings.onlyChanges = true;
        settings.remoteFolder = c.folder;
        const RecordedRun r = record(run, settings);
        // One question is enough: under /noexiste the img folder is absent too, yet after a yes it
        // is made without asking again.
        EXPECT_EQ(asked, QStringList{c.missing + QStringLiteral(" -> ") + c.missing});
        // Drops the leading slash, as the paths for readFile() start at the server's root.
        const QString relative = c.folder.mid(1);
        if (!c.create) {
            EXPECT_EQ(r.outcome.result, Result::FolderMissing);
            EXPECT_EQ(r.statuses.last(),
                      QStringLiteral("Error: la carpeta «%1» no existe en el servidor.").arg(c.missing));
            // A refusal has its own result and does not count as a failed file.
            EXPECT_EQ(r.outcome.failures, 0);
            // Nothing sent, and no temporary catalog left behind.
            EXPECT_FALSE(QDir(server->root() + c.missing).exists());
            EXPECT_EQ(server->readFile(QStringLiteral("torvane/tesmar.xml")), QByteArray("<Catalogo/>"));
            EXPECT_EQ(server->fileNames(QStringLiteral("torvane")), QStringList{QStringLiteral("tesmar.xml")});
            continue;
        }
        EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
        EXPECT_EQ(server->readFile(relative + QStringLiteral("/tesmar.xml")), folder.catalog);
        for (const auto& [name, bytes] : folder.photoBytes) {
            EXPECT_EQ(server->readFile(relative + QStringLiteral("/img/") + name), bytes) << name.toStdString();
        }
    }
}

// With no photo on the computer, the server's photos go only when the operator says so.
TEST_F(PublishRunServerTest, MissingLocalPhotoFolderAsksBeforeDeletingEveryPhoto)
{
    ASSERT_TRUE(QDir(folder.local(QStringLiteral("jpg"))).removeRecursively());
    folder.photoBytes.clear();
    for (const bool onlyChanges : {false, true}) {
        for (const bool answer : {false, true}) {
            SCOPED_TRACE(testing::Message() << "only changes " << onlyChanges << ", answer " << answer);
            // The rounds share one server, so the old photos deleted after a yes must be put back
            // for the next.
            SetUp();
            std::vector<int> asked;
            PublishRun run(folder.path(), CurlFtpClient::factory(), pause);
            run.setDeleteAllQuestion([&asked, answer](int photos) {
                asked.push_back(photos);
                return answer;
            });
            PublishSettings settings = serverAccount();
            settings.onlyChanges = onlyChanges;
            const RecordedRun r = record(run, settings);
            EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
            EXPECT_EQ(asked, std::vector<int>{2});
            EXPECT_EQ(server->readFile(QStringLiteral("torvane/tesmar.xml")), folder.catalog);
            const QStringList left =
                server->fileNames(QStringLiteral("torvane/img")).filter(QStringLiteral(".jpg"), Qt::CaseInsensitive);
            // The filter ignores case, so OTRO.JPG is counted with viejo.jpg, while leeme.txt is
            // not.
            EXPECT_EQ(left.size(), answer ? 0 : 2);
        }
    }
}

TEST_F(PublishRunServerTest, ConnectionDroppedDuringAnUploadIsReported)
{
    // Large enough that the server drops it half-way.
    folder.photoBytes[QStringLiteral("b.jpg")] = QByteArray(4 * 1024 * 1024, 'b');
    // Writes the same 4 MiB to disk, so that the file and the expected contents agree.
    folder.write(QStringLiteral("jpg/b.jpg"), folder.photoBytes[QStringLiteral("b.jpg")]);
    for (const bool onlyChanges : {false, true}) {
        SCOPED_TRACE(onlyChanges);
        // A new server each round: with the photos of the first round already published, the run
        // of changes would have less to send.
        server = std::make_unique<FtpTestServer>(QStringList{QStringLiteral("--drop-on"), QStringLiteral("b.jpg")});
        SetUp();
        PublishSettings settings = serverAccount();
        settings.onlyChanges = onlyChanges;
        const RecordedRun r = publish(settings);
        EXPECT_EQ(r.outcome.result, Result::FinishedWithErrors);
        EXPECT_EQ(r.outcome.failures, 1);
        // The client may see the break as an end of the connection or as a reset, so both texts
        // are accepted.
        const QStringList lost{QStringLiteral("/torvane/img/b.jpg: Connection with the server has been terminated."),
                               QStringLiteral("/torvane/img/b.jpg: Connection with the server has been reset.")};
        EXPECT_TRUE(lost.contains(r.outcome.firstError)) << r.outcome.firstError.toStdString();
        EXPECT_TRUE(r.statuses.last().startsWith(QStringLiteral("Finalizado con errores: 1 archivo falló.")));
        // The session logs in again for the files after it.
        EXPECT_EQ(server->readFile(QStringLiteral("torvane/img/notas.txt")),
                  folder.photoBytes[QStringLiteral("notas.txt")]);
        // The part that arrived is not left where a page would show it.
        EXPECT_FALSE(server->fileNames(QStringLiteral("torvane/img")).contains(QStringLiteral("b.jpg")));
    }
}

// A real session that also notes what it was asked to send, delete or rename.
// Republishing against a real server (over its several connections) sends only what changed, in
// the order that keeps the web site whole: photos (each through a temporary name), the catalog, deletions, the manifest.
TEST_F(PublishRunServerTest, RepublishSendsOnlyWhatChanged)
{
    QStringList notes;
    const FtpClientFactory real = CurlFtpClient::factory();
    // Each call is a complete new run against the same server and folder, with the notes emptied
    // first. What one run passes on to the next is therefore only what it left on the server.
    const auto run = [&] {
        notes.clear();
        PublishRun run(
            folder.path(),
            [&](const std::atomic<bool>& c) -> std::unique_ptr<FtpClient> {
                // A run may open several sessions. Each one is wrapped, and all of them write into
                // the one notes list.
                return std::make_unique<NotingClient>(real(c), notes);
            },
            pause);
        PublishSettings settings = serverAccount();
        settings.onlyChanges = true;
        return record(run, settings);
    };
    // Leaves the bare remote name, which shows whether a photo went up as b.jpg or as
    // b.jpg.tesmar-tmp.
    const auto photoPuts = [&notes] {
        QStringList puts = withoutManifest(notes).filter(QStringLiteral("put /torvane/img/"));
        puts.replaceInStrings(QStringLiteral("put /torvane/img/"), QString());
        return puts;
    };

    // First run: no manifest, every photo once, under its own name since the server has none of
    // that name; the old photos go after the catalog.
    ASSERT_TRUE(server->writeFile(QStringLiteral("torvane/img/b.jpg.tesmar-tmp"), "left by a cut run"));
    RecordedRun r = run();
    EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
    EXPECT_EQ(photoPuts(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("notas.txt")}));
    EXPECT_EQ(r.statuses.mid(4, 2),
              (QStringList{QStringLiteral("Subiendo Fotos..."), QStringLiteral("Subiendo XML...")}));
    // Four opening texts, two for the uploads, a name and a path for each of the two old photos,
    // and the closing one. Deleting the leftover file shows nothing.
    EXPECT_EQ(r.statuses.size(), 4 + 2 + 4 + 1);
    EXPECT_EQ(r.statuses.last(), QStringLiteral("Finalizado."));
    // With the rename the new catalog takes effect. It must come after the photos, so that the
    // catalog names none that is still to arrive, and before the deletions, so that the old
    // catalog does not point at photos already gone.
    const qsizetype catalog = notes.indexOf(QStringLiteral("rename /torvane/tesmar.xml.tmp -> tesmar.xml"));
    EXPECT_GT(catalog, notes.indexOf(QStringLiteral("put /torvane/img/notas.txt")));
    EXPECT_LT(catalog, notes.indexOf(QStringLiteral("delete /torvane/img/viejo.jpg")));
    EXPECT_EQ(withoutManifest(notes).last(), QStringLiteral("delete /torvane/img/b.jpg.tesmar-tmp"));
    EXPECT_EQ(r.lastProgress, std::make_pair(4, 4));
    expectEverythingPublished();

    // Nothing changed: no photo is sent, one status says so, and the manifest is left as it is.
    r = run();
    EXPECT_EQ(photoPuts(), QStringList());
    EXPECT_TRUE(notes.filter(QStringLiteral(".tesmar-publicado")).isEmpty());
    EXPECT_TRUE(r.statuses.contains(QStringLiteral("Sin cambios: 2 fotos"))); // notas.txt is no photo
    // The catalog is sent even when no photo changed, so the total is 1 and not 0.
    EXPECT_EQ(r.lastProgress, std::make_pair(1, 1));

    // A photo changed with the same size, and one the server lost.
    QByteArray& b = folder.photoBytes[QStringLiteral("b.jpg")];
    // XOR with a non-zero value is bound to change the byte, while the size stays at 4196, so just
    // the hash can reveal the change.
    b[0] = static_cast<char>(b[0] ^ 0x55);
    folder.write(QStringLiteral("jpg/b.jpg"), b);
    ASSERT_TRUE(QFile::remove(server->root() + QStringLiteral("/torvane/img/a.jpg")));
    r = run();
    // b.jpg replaces a published photo. a.jpg is gone from the server but still named by the
    // manifest, so it takes a temporary name as well.
    EXPECT_EQ(photoPuts(), (QStringList{QStringLiteral("a.jpg.tesmar-tmp"), QStringLiteral("b.jpg.tesmar-tmp")}));
    // Only notas.txt is as it was: no photo to count.
    EXPECT_TRUE(r.statuses.filter(QStringLiteral("Sin cambios")).isEmpty()) << r.statuses.join(u'|').toStdString();
    expectEverythingPublished();

    // A damaged manifest: every photo once more, nothing deleted first.
    ASSERT_TRUE(server->writeFile(QStringLiteral("torvane/img/.tesmar-publicado"), "# tesmar-publicado 1\nbasura"));
    r = run();
    // The text cannot be parsed, which counts as having no manifest, so unchanged files go up
    // again too.
    EXPECT_EQ(photoPuts().size(), 3);
    EXPECT_TRUE(notes.filter(QStringLiteral("delete")).isEmpty());
    expectEverythingPublished();
}

// Photos the operator chose to keep on the site (or a photo folder that cannot be read) stay in
// the manifest: once the photos are back, nothing is sent again.
TEST_F(PublishRunServerTest, PhotosKeptOnTheSiteStayInTheManifest)
{
    PublishSettings settings = serverAccount();
    settings.onlyChanges = true;
    // Publishes all the files once, so that the server has a manifest with entries to keep.
    ASSERT_EQ(publish(settings).outcome.result, Result::Finished);
    const QString photos = folder.local(QStringLiteral("jpg"));
    const QString away = folder.local(QStringLiteral("lejos"));
    // The folder is moved and not deleted, so that the very same files can come back later; until
    // then the photo folder is absent.
    ASSERT_TRUE(QDir().rename(photos, away));
    // The entries must get through a refusal in both ways of running, one after the other.
    for (const bool onlyChanges : {true, false}) {
        SCOPED_TRACE(onlyChanges);
        settings.onlyChanges = onlyChanges;
        PublishRun refused(folder.path(), CurlFtpClient::factory(), pause);
        refused.setDeleteAllQuestion([](int) { return false; });
        EXPECT_EQ(record(refused, settings).outcome.result, Result::Finished);
    }
    ASSERT_TRUE(QDir().rename(away, photos));

    QStringList notes;
    const FtpClientFactory real = CurlFtpClient::factory();
    PublishRun again(
        folder.path(),
        [&](const std::atomic<bool>& c) -> std::unique_ptr<FtpClient> {
            return std::make_unique<NotingClient>(real(c), notes);
        },
        pause);
    settings.onlyChanges = true;
    const RecordedRun r = record(again, settings);
    EXPECT_EQ(r.outcome.result, Result::Finished);
    // Had an entry been lost on the way, its file would be sent again here.
    EXPECT_TRUE(withoutManifest(notes).filter(QStringLiteral("put /torvane/img/")).isEmpty())
        << notes.join(u' ').toStdString();
    // Three files were kept, but notas.txt is left out of the count.
    EXPECT_TRUE(r.statuses.contains(QStringLiteral("Sin cambios: 2 fotos"))) << r.statuses.join(u'|').toStdString();
}

// A stopped run leaves no temporary file on the site and records the photos that did arrive: the
// next run sends only the rest.
TEST_F(PublishRunServerTest, RunAfterAStopSendsOnlyWhatDidNotArrive)
{
    const FtpClientFactory real = CurlFtpClient::factory();
    for (const bool firstOnlyChanges : {true, false}) {
        SCOPED_TRACE(firstOnlyChanges);
        // The second way of running must not find the photos published by the first.
        server = std::make_unique<FtpTestServer>();
        SetUp();
        // An older a.jpg: a run of changes sends the new one under a temporary name.
        ASSERT_TRUE(server->writeFile(QStringLiteral("torvane/img/a.jpg"), "older"));
        QStringList notes;
        // Stopped as the first photo arrives: the batch starts nothing more, the transfers running end.
        PublishRun* stopping = nullptr;
        PublishRun firstNoted(
            folder.path(),
            [&](const std::atomic<bool>& c) -> std::unique_ptr<FtpClient> {
                auto client = std::make_unique<NotingClient>(real(c), notes);
                // The client is made inside the run that it has to stop, so the run is reached
                // through a pointer held by reference. It is null while firstNoted is being built
                // and is set before record() starts the run.
                client->onPhotoSent = [&stopping] { stopping->stop(); };
                return client;
            },
            pause);
        stopping = &firstNoted;
        PublishSettings settings = serverAccount();
        settings.onlyChanges = firstOnlyChanges;
        EXPECT_EQ(record(firstNoted, settings).outcome.result, Result::Stopped);
        const QStringList img = server->fileNames(QStringLiteral("torvane/img"));
        EXPECT_TRUE(img.filter(QStringLiteral(".tesmar-tmp")).isEmpty()) << img.join(u' ').toStdString();
        // The temporary catalog must be gone as well; tesmar.xml itself is there from SetUp in
        // either case.
        EXPECT_EQ(server->fileNames(QStringLiteral("torvane")), QStringList{QStringLiteral("tesmar.xml")});
        QStringList arrived;
        for (const auto& [name, bytes] : folder.photoBytes) {
            // How many photos arrive is not fixed, as other transfers may be under way at the
            // stop, so it is read from the contents. An a.jpg that still holds "older" does not
            // match.
            if (server->readFile(QStringLiteral("torvane/img/") + name) == bytes) {
                arrived.append(name);
            }
        }
        // With nothing arrived, the loop over these names would check nothing and pass.
        ASSERT_FALSE(arrived.isEmpty());

        notes.clear();
        PublishRun second(
            folder.path(),
            [&](const std::atomic<bool>& c) -> std::unique_ptr<FtpClient> {
                return std::make_unique<NotingClient>(real(c), notes);
            },
            pause);
        settings.onlyChanges = true;
        const RecordedRun r = record(second, settings);
        EXPECT_EQ(r.outcome.result, Result::Finished) << r.outcome.firstError.toStdString();
        for (const QString& name : arrived) {
            SCOPED_TRACE(name.toStdString());
            // filter() matches any part of the text, so an upload as a.jpg.tesmar-tmp would be
            // caught too.
            EXPECT_TRUE(withoutManifest(notes).filter(QStringLiteral("put /torvane/img/") + name).isEmpty())
                << notes.join(u' ').toStdString();
        }
        expectEverythingPublished();
    }
}

// "Detener" ends the run after the transfer under way; the run counts as failed.
TEST_F(PublishRunFakeTest, StopEndsAfterTheTransferUnderWay)
{
    for (const bool onlyChanges : {true, false}) {
        SCOPED_TRACE(onlyChanges);
        log->calls.clear();
        PublishRun run(folder.path(), fakeFactory(log), pause);
        // Calls stop() while the upload itself is being handled; the prefix fits a.jpg under its
        // own or a temporary name. The callback is set anew each round because it refers to that
        // round's run.
        log->onCall = [&run](const QString& call) {
            if (call.startsWith(QStringLiteral("put /torvane/img/a.jpg"))) {
                run.stop();
            }
        };
        PublishSettings settings = account();
        settings.onlyChanges = onlyChanges;
        const RecordedRun r = record(run, settings);
        EXPECT_EQ(r.outcome.result, Result::Stopped);
        EXPECT_EQ(r.statuses.last(), QStringLiteral("Detenido."));
        // Stopped during the first photo: no other photo was started and nothing was deleted
        // after; a run of changes did not put the catalog in place (a full run sends it first).
        // The manifest of what arrived is written all the same.
        EXPECT_EQ(withoutManifest(log->calls).filter(QStringLiteral("put /torvane/img/")).size(), 1);
        EXPECT_EQ(log->calls.filter(QStringLiteral("rename /torvane/img/.tesmar-publicado.tesmar-tmp -> .tesmar-publicado"))
                      .size(),
                  1);
        EXPECT_EQ(log->calls.filter(QStringLiteral("rename /torvane/tesmar.xml")).isEmpty(), onlyChanges);
        // A run of changes deletes only the catalog it had sent under its temporary name.
        const QStringList deletes = onlyChanges ? QStringList{QStringLiteral("delete /torvane/tesmar.xml.tmp")}
                                                : QStringList{QStringLiteral("delete /torvane/img/old1.jpg"),
                                                              QStringLiteral("delete /torvane/img/OLD2.JPG")};
        // In a full run both old photos were deleted before the first upload, so the stop comes
        // too late to spare them.
        EXPECT_EQ(log->calls.filter(QStringLiteral("delete")), deletes);
        // A stop still closes the session, after the clean-up and the manifest.
        EXPECT_EQ(log->calls.last(), QStringLiteral("close"));
    }
}

// Failed transfers do not move the progress bar.
TEST_F(PublishRunFakeTest, ProgressCountsOnlySuccesses)
{
    log->failAt = 5; // the first photo's upload, after open, list, reading the manifest and sending the catalog
    log->calls.clear();
    PublishSettings settings = account();
    settings.onlyChanges = true;
    PublishRun run(folder.path(), fakeFactory(log), pause);
    const RecordedRun r = record(run, settings);
    // Index 4 is the fifth call. Should the order of calls change, this ends the test before it
    // judges the wrong failure.
    ASSERT_EQ(log->calls[4], put(QStringLiteral("/torvane/img/a.jpg"), QStringLiteral("jpg/a.jpg")));
    EXPECT_EQ(r.outcome.result, Result::FinishedWithErrors);
    // The catalog, b.jpg and notas.txt arrive, which makes 3 of 4; the refused a.jpg keeps the
    // count one short of the total.
    EXPECT_EQ(r.lastProgress, std::make_pair(3, 4));
}

} // namespace
