#include "PublishRun.h"

#include "FtpAccount.h"
#include "Pause.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>

namespace {

const QString CatalogName = QStringLiteral("tesmar.xml");
const QString CatalogTempName = QStringLiteral("tesmar.xml.tmp");
const QString StoppedText = QStringLiteral("Detenido.");
const QString LocalFileMissing = QStringLiteral("no se encontró el archivo local.");

QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return {}; // matches no manifest entry: the upload then says what is wrong with the file
    }
    return hash.result().toHex();
}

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
            photos.files.append({info, {info.fileName(), info.size(), sha256Of(info.filePath())}});
        }
        return photos;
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
    PublishOutcome outcome;

    ShowStatus(QStringLiteral("Buscando el Servidor..."), StatusMilliseconds);
    m_client = m_factory ? m_factory(m_cancelled) : nullptr;
    if (!m_client) {
        outcome.result = cancelled() ? PublishOutcome::Result::Cancelled : PublishOutcome::Result::NoSession;
        return outcome;
    }

    ShowStatus(QStringLiteral("Conectando al Servidor..."), StatusMilliseconds);
    const FtpAccount account{
        settings.server, settings.user, settings.password, settings.tlsRequired, settings.certificateFile};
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
    ShowStatus(QStringLiteral("Buscando Archivo de Fotos..."), StatusMilliseconds);
    const QString photoFolder = QDir(m_programFolder).filePath(QStringLiteral("jpg"));
    const LocalPhotos local = LocalPhotos::read(photoFolder);
    if (local.state == LocalPhotos::State::Unreadable) {
        // Taken for empty, it would empty the web site; the server's photos stay as they are.
        recordFailure(photoFolder, QStringLiteral("no se pudo leer la carpeta de fotos."));
    }
    if (settings.onlyChanges) {
        runChanges(local);
    } else {
        runFull(local);
    }

    if (cancelled()) {
        m_client.reset();
        outcome.result = PublishOutcome::Result::Cancelled;
        return outcome;
    }
    outcome.failures = m_failures;
    outcome.firstError = m_firstError;
    outcome.catalogInPlace = m_catalogInPlace;
    if (m_stopped) {
        outcome.result = PublishOutcome::Result::Stopped;
        ShowStatus(StoppedText, StatusMilliseconds);
    } else if (m_failures == 0) {
        outcome.result = PublishOutcome::Result::Finished;
        ShowStatus(m_catalogInPlace ? catalogInPlaceText() : QStringLiteral("Finalizado."), StatusMilliseconds);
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
    for (const LocalPhotos::File& file : local.files) {
        if (halted()) {
            return;
        }
        uploadPhoto(file.info, file.photo, false);
    }
    if (!halted()) {
        writeManifest();
    }
}

void PublishRun::runChanges(const LocalPhotos& local)
{
    const QString prefix = m_remoteFolder + QStringLiteral("/img/");
    if (halted()) {
        return;
    }
    const FtpListing listing = m_client->listNames(prefix);
    const std::optional<QStringList> remote = listing.status ? std::optional(listing.names) : std::nullopt;
    std::optional<QList<PhotoFile>> manifest;
    if (remote) {
        const FtpDownload download = m_client->getfile(prefix + PublishPlanner::ManifestName);
        if (download.status) {
            manifest = PublishPlanner::parseManifest(download.contents);
        }
    }
    PublishPlan plan = PublishPlanner::plan(local.photoFiles(), manifest, remote);
    if (local.state == LocalPhotos::State::Unreadable ||
        !mayDeleteAll(local, static_cast<int>(plan.deletions.size()))) {
        plan.deletions.clear();
    }

    for (const PhotoFile& photo : plan.current) {
        m_published.append(photo);
    }
    const int unchanged = static_cast<int>(plan.current.size());
    if (unchanged > 0) {
        ShowStatus(unchanged == 1 ? QStringLiteral("Sin cambios: 1 foto")
                                  : QStringLiteral("Sin cambios: %1 fotos").arg(unchanged),
                   StatusMilliseconds);
    }

    m_total = 1 + static_cast<int>(plan.uploads.size());
    Q_EMIT progressChanged(m_done, m_total);
    ShowStatus(QStringLiteral("Subiendo Fotos..."), StatusMilliseconds);
    for (const LocalPhotos::File& file : local.files) {
        if (halted()) {
            return;
        }
        if (plan.uploads.contains(file.photo.name)) {
            uploadPhoto(file.info, file.photo, true);
        }
    }
    ShowStatus(QStringLiteral("Subiendo XML..."), StatusMilliseconds);
    if (halted()) {
        return;
    }
    const int failuresBefore = m_failures;
    uploadCatalog();
    // The old catalog may still name the photos that are gone locally: they stay until the new one is there.
    if (m_failures == failuresBefore) {
        deleteRemoteFiles(plan.deletions);
        for (const QString& name : plan.leftovers) {
            if (halted()) {
                return;
            }
            m_client->deletefile(prefix + name);
        }
    }
    if (!halted()) {
        writeManifest();
    }
}

bool PublishRun::mayDeleteAll(const LocalPhotos& local, int remotePhotos)
{
    if (remotePhotos == 0 || !local.files.isEmpty()) {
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
    m_pause.wait(lWaitMilliseconds);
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

void PublishRun::uploadPhoto(const QFileInfo& file, const PhotoFile& photo, bool throughTemporaryName)
{
    const QString folder = m_remoteFolder + QStringLiteral("/img/");
    const QString sRemoteFile = folder + file.fileName();
    FtpStatus status;
    if (throughTemporaryName) {
        const QString temp = folder + PublishPlanner::temporaryName(file.fileName());
        status = m_client->putfile(temp, file.filePath());
        if (status) {
            status = m_client->renamefile(temp, file.fileName());
            if (!status && !cancelled()) {
                status = m_client->putfile(sRemoteFile, file.filePath());
                m_client->deletefile(temp);
            }
        }
    } else {
        status = m_client->putfile(sRemoteFile, file.filePath());
    }
    if (!status) {
        recordFailure(sRemoteFile, status.code == FtpError::FileNotFound ? LocalFileMissing : status.text());
        return;
    }
    m_published.append(photo);
    fileDone();
}

void PublishRun::writeManifest()
{
    std::sort(
        m_published.begin(), m_published.end(), [](const PhotoFile& a, const PhotoFile& b) { return a.name < b.name; });
    QTemporaryFile local;
    const QByteArray text = PublishPlanner::formatManifest(m_published);
    if (!local.open() || local.write(text) != text.size() || !local.flush()) {
        return; // the next run then sends every photo once
    }
    const QString folder = m_remoteFolder + QStringLiteral("/img/");
    const QString temp = folder + PublishPlanner::temporaryName(PublishPlanner::ManifestName);
    // Failures are not the operator's concern: without a manifest the next run sends every photo once.
    if (m_client->putfile(temp, local.fileName()) && !m_client->renamefile(temp, PublishPlanner::ManifestName) &&
        !cancelled()) {
        m_client->putfile(folder + PublishPlanner::ManifestName, local.fileName());
        m_client->deletefile(temp);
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
