#include "PublishRun.h"

#include "FileSha256.h"
#include "Pause.h"
#include "transport/FtpAccount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>

namespace {

const QString CatalogName = QStringLiteral("tesmar.xml");
const QString CatalogTempName = QStringLiteral("tesmar.xml.tmp");
const QString StoppedText = QStringLiteral("Detenido.");
const QString LocalFileMissing = QStringLiteral("no se encontró el archivo local.");

} // namespace

// The files of the local photo folder, or why they could not be read.
struct PublishRun::LocalPhotos
{
    enum class State
    {
        Listed,
        Missing,    // no photo was ever saved: nothing to upload, no failure
        Unreadable, // there but not listable: the run must not take it for empty
    };
    struct File
    {
        QFileInfo info;
        PhotoFile photo;
    };
    State state = State::Listed;
    QList<File> files;

    static LocalPhotos read(const QString& folder)
    {
        LocalPhotos photos;
        // QDir reads an unlistable folder as an empty one; opendir tells the two apart.
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir) {
            photos.state = errno == ENOENT ? State::Missing : State::Unreadable;
            return photos;
        }
        ::closedir(dir);
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            // A thumbnail being written lives under a temporary ".tesmar-*.tmp" name until it is renamed
            // into place; one left behind by a crash is not a photo.
            if (info.fileName().startsWith(QLatin1String(".tesmar-")) && info.suffix() == QLatin1String("tmp")) {
                continue;
            }
            photos.files.append({info, {info.fileName(), info.size(), fileSha256(info.filePath())}});
        }
        return photos;
    }

    // Whether any file is a photo: other files (notes, a Thumbs.db) do not make a web site's photos.
    bool hasPhotos() const
    {
        return std::any_of(files.cbegin(), files.cend(), [](const File& file) {
            return PublishPlanner::isDeletablePhotoName(file.photo.name);
        });
    }

    QList<PhotoFile> photoFiles() const
    {
        QList<PhotoFile> list;
        for (const File& file : files) {
            list.append(file.photo);
        }
        return list;
    }
};

PublishRun::PublishRun(QString programFolder, FtpClientFactory factory, Pause& pause, QObject* parent)
    : QObject(parent)
    , m_programFolder(std::move(programFolder))
    , m_factory(std::move(factory))
    , m_pause(pause)
{}

PublishRun::~PublishRun() = default;

void PublishRun::cancel()
{
    m_cancelled = true;
    m_pause.interrupt();
}

void PublishRun::stop()
{
    m_stopped = true;
}

QString PublishRun::failureSummary(int failures, const QString& firstError)
{
    const QString count =
        failures == 1 ? QStringLiteral("1 archivo falló") : QStringLiteral("%1 archivos fallaron").arg(failures);
    return QStringLiteral("Finalizado con errores: %1. Primer error: %2").arg(count, firstError);
}

QString PublishRun::twoStepReplaceText()
{
    return QStringLiteral("Finalizado. El servidor no reemplaza archivos en un solo paso: cada archivo reemplazado "
                          "faltó un instante en el sitio web.");
}

QString PublishRun::catalogInPlaceText()
{
    return QStringLiteral("Finalizado. El servidor no permite reemplazar archivos renombrándolos: el catálogo se "
                          "escribió directamente.");
}

PublishOutcome PublishRun::run(const PublishSettings& settings)
{
    m_done = 0;
    m_total = 0;
    m_failures = 0;
    m_firstError.clear();
    m_catalogInPlace = false;
    m_published.clear();
    // A run of changes goes on at once: the form keeps every status readable in its list of steps.
    m_pauseAfterStatus = !settings.onlyChanges;
    PublishOutcome outcome;

    ShowStatus(QStringLiteral("Buscando el Servidor..."), StatusMilliseconds);
    m_client = m_factory ? m_factory(m_cancelled) : nullptr;
    if (!m_client) {
        outcome.result = cancelled() ? PublishOutcome::Result::Cancelled : PublishOutcome::Result::NoSession;
        return outcome;
    }

    ShowStatus(QStringLiteral("Conectando al Servidor..."), StatusMilliseconds);
    const FtpAccount account{settings.server,
                             settings.user,
                             settings.password,
                             settings.tlsRequired,
                             settings.certificateFile,
                             settings.sftp,
                             m_hostKeyQuestion,
                             settings.knownLogin,
                             m_hostKeyChangeQuestion};
    const FtpStatus login = m_client->openFtpConnection(account);
    if (!login || cancelled()) {
        m_client.reset();
        if (cancelled()) {
            outcome.result = PublishOutcome::Result::Cancelled;
            return outcome;
        }
        ShowStatus(QStringLiteral("Error: ") + login.text(), StatusMilliseconds);
        outcome.result = PublishOutcome::Result::ConnectFailed;
        return outcome;
    }

    outcome.connected = true;
    ShowStatus(QStringLiteral("Conectado"), StatusMilliseconds);
    m_remoteFolder = settings.remoteFolder;
    m_sftp = account.sftp || account.server.trimmed().startsWith(QStringLiteral("sftp://"), Qt::CaseInsensitive);
    m_folderSettled = false;
    m_missingFolder.clear();
    ShowStatus(QStringLiteral("Buscando Archivo de Fotos..."), StatusMilliseconds);
    const QString photoFolder = QDir(m_programFolder).filePath(QStringLiteral("jpg"));
    const LocalPhotos local = LocalPhotos::read(photoFolder);
    if (local.state == LocalPhotos::State::Unreadable) {
        // Taken for empty, it would empty the web site; the server's photos stay as they are.
        recordFailure(photoFolder, QStringLiteral("no se pudo leer la carpeta de fotos."));
    }
    if (m_site && !m_site->error.isEmpty()) {
        recordFailure(m_site->folder, m_site->error);
    }
    if (settings.onlyChanges) {
        runChanges(local);
    } else {
        runFull(local);
    }
    m_mirrors.reset();

    if (cancelled()) {
        m_client.reset();
        outcome.result = PublishOutcome::Result::Cancelled;
        return outcome;
    }
    outcome.failures = m_failures;
    outcome.firstError = m_firstError;
    outcome.catalogInPlace = m_catalogInPlace;
    outcome.remoteFolder = m_remoteFolder;
    if (!m_missingFolder.isEmpty() && !m_stopped) {
        outcome.result = PublishOutcome::Result::FolderMissing;
        ShowStatus(folderMissingText(m_missingFolder), StatusMilliseconds);
    } else if (m_stopped) {
        outcome.result = PublishOutcome::Result::Stopped;
        ShowStatus(StoppedText, StatusMilliseconds);
    } else if (m_failures == 0) {
        outcome.result = PublishOutcome::Result::Finished;
        ShowStatus(m_catalogInPlace                 ? catalogInPlaceText()
                   : m_client->replacedInTwoSteps() ? twoStepReplaceText()
                                                    : QStringLiteral("Finalizado."),
                   StatusMilliseconds);
    } else {
        outcome.result = PublishOutcome::Result::FinishedWithErrors;
        ShowStatus(failureSummary(m_failures, m_firstError), StatusMilliseconds);
    }
    m_client->Endcon();
    m_client.reset();
    return outcome;
}

void PublishRun::runFull(const LocalPhotos& local)
{
    const QString prefix = m_remoteFolder + QStringLiteral("/img/");
    // The server's photos stay as they were: its manifest still tells them, and is left alone.
    bool keptRemote = local.state == LocalPhotos::State::Unreadable;
    if (!halted() && local.state != LocalPhotos::State::Unreadable) {
        // A missing or unreadable folder leaves nothing to clean; the uploads into it will say so.
        const FtpListing listing = m_client->listNames(prefix);
        if (listing.status) {
            QStringList photos;
            for (const QString& name : listing.names) {
                if (PublishPlanner::isDeletablePhotoName(name)) {
                    photos.append(name);
                }
            }
            if (mayDeleteAll(local, static_cast<int>(photos.size()))) {
                deleteRemoteFiles(photos);
            } else {
                keptRemote = true;
            }
        }
    }

    m_total = 1 + static_cast<int>(local.files.size());
    Q_EMIT progressChanged(m_done, m_total);
    ShowStatus(QStringLiteral("Subiendo XML..."), StatusMilliseconds);
    if (!halted()) {
        uploadCatalog();
    }
    ShowStatus(QStringLiteral("Subiendo Fotos..."), StatusMilliseconds);
    QList<FtpRequest> puts;
    for (const LocalPhotos::File& file : local.files) {
        puts.append({FtpRequest::Kind::Put, prefix + file.info.fileName(), file.info.filePath()});
    }
    // Failures are counted after the batch, in the order of the files, so the first error
    // named is that of the first file whatever connection ended first.
    QMap<int, FtpStatus> failed;
    m_client->runTogether(puts, hooks([&](int i, const FtpReply& reply) {
                              if (reply.status) {
                                  photoSent(local.files[i].photo, puts[i].remote, reply.status);
                              } else {
                                  failed.insert(i, reply.status);
                              }
                          }));
    QStringList partial;
    for (auto it = failed.cbegin(); it != failed.cend(); ++it) {
        photoSent(local.files[it.key()].photo, puts[it.key()].remote, it.value());
        if (mayHaveLeftPart(it.value())) {
            partial.append(puts[it.key()].remote);
        }
    }
    deleteQuietly(partial);
    // A stopped run records what did arrive, so the next run of changes sends only the rest.
    if (!cancelled() && !keptRemote) {
        writeManifest();
    }
    if (prepareMirrors(true)) {
        const bool pages = sendMirrors(false);
        const bool indexes = sendMirrors(true);
        finishMirrors(pages && indexes);
    }
}

bool PublishRun::prepareMirrors(bool sendAll)
{
    if (halted()) {
        return false;
    }
    FolderMirrors::Callbacks callbacks;
    callbacks.failed = [this](const QString& path, const FtpStatus& status) {
        recordFailure(path, status.code == FtpError::FileNotFound ? LocalFileMissing : status.text());
    };
    callbacks.fileDone = [this] { fileDone(); };
    callbacks.halted = [this] { return halted(); };
    callbacks.cancelled = [this] { return cancelled(); };
    m_mirrors = std::make_unique<FolderMirrors>(*m_client, std::move(callbacks));
    m_mirrors->addGallery(QDir(m_programFolder).filePath(QStringLiteral("jpg")),
                          m_remoteFolder + QStringLiteral("/img"));
    if (m_site && m_site->error.isEmpty()) {
        m_mirrors->addSite(*m_site, m_remoteFolder);
    }
    if (m_mirrors->isEmpty()) {
        m_mirrors.reset();
        return false;
    }
    m_mirrors->read(sendAll);
    // A home page or other file someone made by hand is never replaced without the operator's word.
    const QStringList foreign = m_mirrors->foreignFiles();
    if (!foreign.isEmpty() && (halted() || !m_replaceForeignQuestion || !m_replaceForeignQuestion(foreign))) {
        m_mirrors->keepForeignFiles();
        ShowStatus(keptForeignText(int(foreign.size())), StatusMilliseconds);
    }
    m_total += m_mirrors->uploads();
    Q_EMIT progressChanged(m_done, m_total);
    return true;
}

bool PublishRun::sendMirrors(bool indexes)
{
    using Stage = FolderMirrors::Stage;
    if (!m_mirrors) {
        return true;
    }
    if (indexes) {
        if (m_mirrors->uploads(Stage::Indexes) + m_mirrors->uploads(Stage::Home) > 0) {
            ShowStatus(QStringLiteral("Subiendo Índice del Sitio Web..."), StatusMilliseconds);
        }
        // index.html alone, once every page it leads to is there.
        const bool sent = m_mirrors->send(Stage::Indexes);
        return m_mirrors->send(Stage::Home) && sent;
    }
    if (m_mirrors->uploads(Stage::Gallery) > 0) {
        ShowStatus(QStringLiteral("Subiendo Galería..."), StatusMilliseconds);
    }
    const bool gallery = m_mirrors->send(Stage::Gallery);
    if (m_site && m_site->error.isEmpty()) {
        const int site =
            m_mirrors->uploads(Stage::Pages) + m_mirrors->uploads(Stage::Indexes) + m_mirrors->uploads(Stage::Home);
        ShowStatus(site > 0 ? QStringLiteral("Subiendo Sitio Web...") : QStringLiteral("Sitio Web sin cambios."),
                   StatusMilliseconds);
    }
    return m_mirrors->send(Stage::Pages) && gallery;
}

void PublishRun::finishMirrors(bool deleteStale)
{
    if (!m_mirrors || cancelled()) {
        return;
    }
    if (deleteStale && !halted() && m_mirrors->staleFiles() > 0) {
        ShowStatus(staleFilesText(m_mirrors->staleFiles()), StatusMilliseconds);
        m_mirrors->deleteStale();
    }
    // A stopped run too: what did arrive is recorded.
    m_mirrors->writeManifests();
}

QString PublishRun::keptForeignText(int files)
{
    return files == 1 ? QStringLiteral("Sitio Web: se conserva 1 archivo del servidor que no puso este programa.")
                      : QStringLiteral("Sitio Web: se conservan %1 archivos del servidor que no puso este programa.")
                            .arg(files);
}

QString PublishRun::staleFilesText(int files)
{
    return files == 1 ? QStringLiteral("Borrando del servidor 1 archivo que ya no está en el equipo...")
                      : QStringLiteral("Borrando del servidor %1 archivos que ya no están en el equipo...").arg(files);
}

void PublishRun::runChanges(const LocalPhotos& local)
{
    const QString prefix = m_remoteFolder + QStringLiteral("/img/");
    if (halted()) {
        return;
    }
    const QString catalogLocal = QDir(m_programFolder).filePath(CatalogName);
    const QString catalogRemote = m_remoteFolder + u'/' + CatalogName;
    const QString catalogTemp = m_remoteFolder + u'/' + CatalogTempName;
    const bool catalogFound = QFileInfo(catalogLocal).isFile();

    // What the server holds is read while the catalog goes up under its temporary name, which
    // depends on neither; it replaces the live one only after the photos.
    QList<FtpRequest> first{{FtpRequest::Kind::List, prefix, {}},
                            {FtpRequest::Kind::Get, prefix + PublishPlanner::ManifestName, {}}};
    if (catalogFound) {
        first.append({FtpRequest::Kind::Put, catalogTemp, catalogLocal});
    }
    const QList<FtpReply> read = m_client->runTogether(first, hooks({}));
    // read[2]: the catalog's upload, when it was found.
    const bool catalogSent = catalogFound && read[2].status;
    if (halted()) {
        if (catalogSent) {
            deleteQuietly({catalogTemp}); // a stopped run leaves no temporary file behind
        }
        return;
    }
    // A photo folder the server refuses to list may not exist: every upload into it would fail.
    if (!read[0].status && read[0].status.code == FtpError::ExtendedError && !m_folderSettled) {
        m_folderSettled = true;
        const QString before = m_remoteFolder;
        if (!settleRemoteFolder()) {
            if (catalogSent) {
                deleteQuietly({catalogTemp});
            }
            return;
        }
        if (catalogSent && m_remoteFolder != before) {
            deleteQuietly({catalogTemp});
        }
        runChanges(local); // again, into the folder found or made
        return;
    }
    const std::optional<QStringList> remote = read[0].status ? std::optional(read[0].names) : std::nullopt;
    std::optional<QList<PhotoFile>> manifest;
    if (remote && read[1].status) {
        manifest = PublishPlanner::parseManifest(read[1].contents);
    }
    PublishPlan plan = PublishPlanner::plan(local.photoFiles(), manifest, remote);
    if (local.state == LocalPhotos::State::Unreadable ||
        !mayDeleteAll(local, static_cast<int>(plan.deletions.size()))) {
        // What the server keeps stays in the manifest as it was, so the next run does not send it again.
        m_published.append(keptPhotos(local, manifest, remote));
        plan.deletions.clear();
    }

    for (const PhotoFile& photo : plan.current) {
        m_published.append(photo);
    }
    const bool mirrors = prepareMirrors(false);
    const int unchanged =
        static_cast<int>(std::count_if(plan.current.cbegin(), plan.current.cend(), [](const PhotoFile& p) {
            return PublishPlanner::isDeletablePhotoName(p.name);
        }));
    if (unchanged > 0) {
        ShowStatus(unchanged == 1 ? QStringLiteral("Sin cambios: 1 foto")
                                  : QStringLiteral("Sin cambios: %1 fotos").arg(unchanged),
                   StatusMilliseconds);
    }

    m_total = 1 + static_cast<int>(plan.uploads.size()) + (mirrors ? m_mirrors->uploads() : 0);
    Q_EMIT progressChanged(m_done, m_total);
    ShowStatus(QStringLiteral("Subiendo Fotos..."), StatusMilliseconds);

    // New photos go up under their own names; changed ones under a temporary name, renamed
    // over the old one below. The manifest goes up beside them as it will be if every photo
    // arrives, and is sent again should one not.
    QList<const LocalPhotos::File*> sending;
    QList<FtpRequest> puts;
    for (const LocalPhotos::File& file : local.files) {
        if (plan.uploads.contains(file.photo.name)) {
            const QString name = file.info.fileName();
            const bool direct = plan.additions.contains(name);
            sending.append(&file);
            puts.append({FtpRequest::Kind::Put,
                         prefix + (direct ? name : PublishPlanner::temporaryName(name)),
                         file.info.filePath()});
        }
    }
    QList<PhotoFile> intended = m_published;
    for (const LocalPhotos::File* file : sending) {
        intended.append(file->photo);
    }
    QTemporaryFile manifestFile;
    const bool manifestSent = !puts.isEmpty() && sendManifest(manifestFile, intended, puts);
    // Failures are counted after the batch, in the order of the files (see runFull).
    QMap<int, FtpStatus> failed;
    const QList<FtpReply> sent = m_client->runTogether(puts, hooks([&](int i, const FtpReply& reply) {
                                                           if (i >= sending.size()) {
                                                               return; // the manifest
                                                           }
                                                           const LocalPhotos::File& file = *sending[i];
                                                           const QString remoteFile = prefix + file.info.fileName();
                                                           if (!reply.status) {
                                                               failed.insert(i, reply.status);
                                                           } else if (puts[i].remote == remoteFile) {
                                                               photoSent(file.photo, remoteFile, reply.status);
                                                           }
                                                       }));
    QList<qsizetype> renames; // indexes into sending of the photos sent under a temporary name
    QStringList partial;
    for (qsizetype i = 0; i < sending.size(); ++i) {
        const QString remoteFile = prefix + sending[i]->info.fileName();
        if (failed.contains(static_cast<int>(i))) {
            const FtpStatus& status = failed[static_cast<int>(i)];
            photoSent(sending[i]->photo, remoteFile, status);
            if (mayHaveLeftPart(status)) {
                partial.append(puts[i].remote);
            }
        } else if (sent[i].performed && puts[i].remote != remoteFile) {
            renames.append(i);
        }
    }
    deleteQuietly(partial);
    const bool pagesSent = sendMirrors(false);
    ShowStatus(QStringLiteral("Subiendo XML..."), StatusMilliseconds);
    if (halted()) {
        if (!cancelled()) {
            writeManifest(); // what did arrive, so the next run sends only the rest
            finishMirrors(false);
            // A stopped run leaves no temporary file behind.
            QStringList temporaries;
            for (const qsizetype i : renames) {
                temporaries.append(puts[i].remote);
            }
            if (manifestSent && sent.last().performed) {
                temporaries.append(manifestTemp());
            }
            if (catalogSent) {
                temporaries.append(catalogTemp);
            }
            deleteQuietly(temporaries);
        }
        return;
    }

    // The changed photos and the catalog take their places together: every photo the new
    // catalog names is already on the server, under its own name or a temporary one.
    QList<FtpRequest> moves;
    for (const qsizetype i : renames) {
        moves.append({FtpRequest::Kind::Rename, puts[i].remote, sending[i]->info.fileName()});
    }
    if (catalogSent) {
        moves.append({FtpRequest::Kind::Rename, catalogTemp, CatalogName});
    }
    const QList<FtpReply> moved = m_client->runTogether(moves, {});
    if (cancelled()) {
        return;
    }
    for (qsizetype k = 0; k < renames.size(); ++k) {
        const LocalPhotos::File& file = *sending[renames[k]];
        const QString remoteFile = prefix + file.info.fileName();
        FtpStatus status = moved[k].status;
        if (!status && !cancelled()) {
            status = m_client->putfile(remoteFile, file.info.filePath());
            m_client->deletefile(puts[renames[k]].remote);
        }
        photoSent(file.photo, remoteFile, status);
    }

    const int failuresBefore = m_failures;
    if (!catalogFound) {
        recordFailure(catalogLocal, LocalFileMissing);
    } else if (!catalogSent) {
        recordFailure(catalogRemote, read[2].status.text());
    } else {
        FtpStatus status = moved.last().status;
        if (!status && !cancelled()) {
            // Some servers never rename over an existing file: fall back to writing the
            // catalog in place, which at worst is a plain upload.
            status = m_client->putfile(catalogRemote, catalogLocal);
            if (status) {
                m_catalogInPlace = true;
                m_client->deletefile(catalogTemp);
            }
        }
        if (status) {
            fileDone();
        } else {
            recordFailure(catalogRemote, status.text());
        }
    }
    // The site's index pages lead to the new pages and name the new photos: they follow the catalog.
    const bool catalogUp = m_failures == failuresBefore;
    const bool indexesSent = catalogUp && sendMirrors(true);
    // The old catalog and the old index pages may still name the photos that are gone locally: they stay
    // until the new ones are there.
    if (catalogUp && (indexesSent || !mirrors)) {
        deleteRemoteFiles(plan.deletions);
        QList<FtpRequest> leftovers;
        for (const QString& name : plan.leftovers) {
            leftovers.append({FtpRequest::Kind::Delete, prefix + name, {}});
        }
        m_client->runTogether(leftovers, hooks({}));
    }
    finishMirrors(catalogUp && indexesSent && pagesSent);
    if (cancelled()) {
        return;
    }
    std::sort(
        m_published.begin(), m_published.end(), [](const PhotoFile& a, const PhotoFile& b) { return a.name < b.name; });
    std::sort(intended.begin(), intended.end(), [](const PhotoFile& a, const PhotoFile& b) { return a.name < b.name; });
    if (manifestSent && sent.last().status && m_published == intended) {
        renameManifest(manifestFile);
    } else if (!read[1].status || read[1].contents != PublishPlanner::formatManifest(m_published)) {
        writeManifest(); // unless the server's is already this one
    }
}

QString PublishRun::folderMissingText(const QString& folder)
{
    return QStringLiteral("Error: la carpeta «%1» no existe en el servidor.").arg(folder);
}

bool PublishRun::settleRemoteFolder()
{
    const auto lists = [this](const QString& folder) { return bool(m_client->listNames(folder).status); };
    QString folder = m_remoteFolder;
    bool folderExists = lists(folder);
    if (!folderExists && m_sftp && folder.startsWith(u'/')) {
        // Over SFTP "/" is the server's root, not the account's folder, where the site usually lives.
        QString inHome = folder;
        while (inHome.startsWith(u'/')) {
            inHome.remove(0, 1);
        }
        if (!inHome.isEmpty()) {
            folder = inHome;
            folderExists = lists(folder);
        }
    }
    const QString photos = folder + QStringLiteral("/img");
    if (folderExists && lists(photos + u'/')) {
        m_remoteFolder = folder;
        return true;
    }
    const QString missing = folderExists ? photos : m_remoteFolder;
    const QString create = folderExists ? photos : folder;
    if (halted() || !m_createFolderQuestion || !m_createFolderQuestion(missing, create)) {
        m_missingFolder = missing;
        return false;
    }
    for (const QString& made : folderExists ? QStringList{photos} : QStringList{folder, photos}) {
        const FtpStatus status = m_client->makefolder(made);
        if (!status) {
            recordFailure(made, status.text());
            return false;
        }
    }
    m_remoteFolder = folder;
    return true;
}

QList<PhotoFile> PublishRun::keptPhotos(const LocalPhotos& local,
                                        const std::optional<QList<PhotoFile>>& manifest,
                                        const std::optional<QStringList>& remote)
{
    QList<PhotoFile> kept;
    if (!manifest || !remote) {
        return kept;
    }
    QSet<QString> localNames;
    for (const LocalPhotos::File& file : local.files) {
        localNames.insert(file.photo.name);
    }
    for (const PhotoFile& photo : *manifest) {
        if (!localNames.contains(photo.name) && remote->contains(photo.name)) {
            kept.append(photo);
        }
    }
    return kept;
}

bool PublishRun::mayHaveLeftPart(const FtpStatus& status)
{
    // Refused before a byte was sent: the local file is missing or the path is not one.
    return status.code != FtpError::FileNotFound && status.code != FtpError::InvalidUrl;
}

void PublishRun::deleteQuietly(const QStringList& remoteFiles)
{
    if (remoteFiles.isEmpty() || cancelled()) {
        return;
    }
    QList<FtpRequest> deletes;
    for (const QString& remote : remoteFiles) {
        deletes.append({FtpRequest::Kind::Delete, remote, {}});
    }
    m_client->runTogether(deletes, {});
}

FtpBatchHooks PublishRun::hooks(std::function<void(int, const FtpReply&)> done)
{
    return {std::move(done), [this] { return halted(); }};
}

void PublishRun::photoSent(const PhotoFile& photo, const QString& remoteFile, const FtpStatus& status)
{
    if (!status) {
        recordFailure(remoteFile, status.code == FtpError::FileNotFound ? LocalFileMissing : status.text());
        return;
    }
    m_published.append(photo);
    fileDone();
}

bool PublishRun::mayDeleteAll(const LocalPhotos& local, int remotePhotos)
{
    if (remotePhotos == 0 || local.hasPhotos()) {
        return true;
    }
    return m_deleteAllQuestion && m_deleteAllQuestion(remotePhotos);
}

void PublishRun::ShowStatus(const QString& strStatus, int lWaitMilliseconds)
{
    // A stopped run shows no further step, only its end ("Detenido.").
    if (cancelled() || (m_stopped && strStatus != StoppedText)) {
        return;
    }
    Q_EMIT statusChanged(strStatus);
    if (m_pauseAfterStatus) {
        m_pause.wait(lWaitMilliseconds);
    }
}

void PublishRun::deleteRemoteFiles(const QStringList& names)
{
    const QString prefix = m_remoteFolder + QStringLiteral("/img/");
    for (const QString& name : names) {
        if (halted()) {
            return;
        }
        ShowStatus(name, StatusMilliseconds);
        const QString sRemoteFile = prefix + name;
        ShowStatus(sRemoteFile, StatusMilliseconds);
        const FtpStatus status = m_client->deletefile(sRemoteFile);
        if (!status) {
            recordFailure(sRemoteFile, status.text());
        }
    }
}

void PublishRun::uploadCatalog()
{
    const QString sLocalFile = QDir(m_programFolder).filePath(CatalogName);
    const QString sRemoteFile = m_remoteFolder + u'/' + CatalogName;
    if (!QFileInfo(sLocalFile).isFile()) {
        recordFailure(sLocalFile, LocalFileMissing);
        return;
    }
    const QString sTempFile = m_remoteFolder + u'/' + CatalogTempName;
    FtpStatus status = m_client->putfile(sTempFile, sLocalFile);
    if (status) {
        status = m_client->renamefile(sTempFile, CatalogName);
        if (!status && !cancelled()) {
            // Some servers never rename over an existing file: fall back to writing the
            // catalog in place, which at worst is a plain upload.
            status = m_client->putfile(sRemoteFile, sLocalFile);
            if (status) {
                m_catalogInPlace = true;
                m_client->deletefile(sTempFile);
            }
        }
    }
    if (!status) {
        recordFailure(sRemoteFile, status.text());
        return;
    }
    fileDone();
}

bool PublishRun::saveManifest(QTemporaryFile& local, QList<PhotoFile> photos)
{
    std::sort(photos.begin(), photos.end(), [](const PhotoFile& a, const PhotoFile& b) { return a.name < b.name; });
    const QByteArray text = PublishPlanner::formatManifest(photos);
    return local.open() && local.write(text) == text.size() && local.flush();
}

QString PublishRun::manifestTemp() const
{
    return m_remoteFolder + QStringLiteral("/img/") + PublishPlanner::temporaryName(PublishPlanner::ManifestName);
}

bool PublishRun::sendManifest(QTemporaryFile& local, const QList<PhotoFile>& photos, QList<FtpRequest>& puts)
{
    if (!saveManifest(local, photos)) {
        return false;
    }
    puts.append({FtpRequest::Kind::Put, manifestTemp(), local.fileName()});
    return true;
}

void PublishRun::renameManifest(const QTemporaryFile& local)
{
    // Failures are not the operator's concern: without a manifest the next run sends every photo once.
    if (!m_client->renamefile(manifestTemp(), PublishPlanner::ManifestName) && !cancelled()) {
        m_client->putfile(m_remoteFolder + QStringLiteral("/img/") + PublishPlanner::ManifestName, local.fileName());
        m_client->deletefile(manifestTemp());
    }
}

void PublishRun::writeManifest()
{
    QTemporaryFile local;
    if (!saveManifest(local, m_published)) {
        return; // the next run then sends every photo once
    }
    if (m_client->putfile(manifestTemp(), local.fileName())) {
        renameManifest(local);
    }
}

void PublishRun::fileDone()
{
    ++m_done;
    Q_EMIT progressChanged(m_done, m_total);
}

void PublishRun::recordFailure(const QString& path, const QString& reason)
{
    if (m_failures++ == 0) {
        m_firstError = path + QStringLiteral(": ") + reason;
    }
}
