#include "PublishRun.h"

#include "FtpAccount.h"
#include "Pause.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>

namespace {

const QString CatalogName = QStringLiteral("tesmar.xml");
const QString CatalogTempName = QStringLiteral("tesmar.xml.tmp");

// A name the cleanup may delete: a plain "*.jpg" name of the listed folder itself.
bool isDeletablePhotoName(const QString& name)
{
    if (name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\')) {
        return false;
    }
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive);
}

// The files of the local photo folder, or why they could not be read.
struct LocalPhotos
{
    enum class State
    {
        Listed,
        Missing,    // no photo was ever saved: nothing to upload, no failure
        Unreadable, // there but not listable: the run must not take it for empty
    };
    State state = State::Listed;
    QFileInfoList files;
};

LocalPhotos listLocalPhotos(const QString& folder)
{
    LocalPhotos photos;
    // QDir reads an unlistable folder as an empty one; opendir tells the two apart.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        photos.state = errno == ENOENT ? LocalPhotos::State::Missing : LocalPhotos::State::Unreadable;
        return photos;
    }
    ::closedir(dir);
    photos.files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    // A thumbnail being written lives under a temporary ".tesmar-*.tmp" name until it is renamed into
    // place; one left behind by a crash is not a photo.
    photos.files.removeIf([](const QFileInfo& file) {
        return file.fileName().startsWith(QLatin1String(".tesmar-")) && file.suffix() == QLatin1String("tmp");
    });
    return photos;
}

} // namespace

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

QString PublishRun::failureSummary(int failures, const QString& firstError)
{
    const QString count =
        failures == 1 ? QStringLiteral("1 archivo falló") : QStringLiteral("%1 archivos fallaron").arg(failures);
    return QStringLiteral("Finalizado con errores: %1. Primer error: %2").arg(count, firstError);
}

PublishOutcome PublishRun::run(const PublishSettings& settings)
{
    m_done = 0;
    m_total = 0;
    m_failures = 0;
    m_firstError.clear();
    PublishOutcome outcome;

    ShowStatus(QStringLiteral("Buscando el Servidor..."), StatusMilliseconds);
    m_client = m_factory ? m_factory(m_cancelled) : nullptr;
    if (!m_client) {
        outcome.result = cancelled() ? PublishOutcome::Result::Cancelled : PublishOutcome::Result::NoSession;
        return outcome;
    }

    ShowStatus(QStringLiteral("Conectando al Servidor..."), StatusMilliseconds);
    const FtpAccount account{settings.server, settings.user, settings.password, settings.tlsRequired};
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
    const LocalPhotos local = listLocalPhotos(photoFolder);
    if (local.state == LocalPhotos::State::Unreadable) {
        // Taken for empty, it would empty the web site; the server's photos stay as they are.
        recordFailure(photoFolder, QStringLiteral("no se pudo leer la carpeta de fotos."));
    } else if (!cancelled()) {
        deleteRemoteFiles();
    }
    const QFileInfoList& photos = local.files;
    m_total = 1 + static_cast<int>(photos.size());
    Q_EMIT progressChanged(m_done, m_total);

    ShowStatus(QStringLiteral("Subiendo XML..."), StatusMilliseconds);
    if (!cancelled()) {
        uploadCatalog();
    }
    ShowStatus(QStringLiteral("Subiendo Fotos..."), StatusMilliseconds);
    getDirFiles(photos);

    if (cancelled()) {
        m_client.reset();
        outcome.result = PublishOutcome::Result::Cancelled;
        return outcome;
    }
    outcome.failures = m_failures;
    outcome.firstError = m_firstError;
    if (m_failures == 0) {
        outcome.result = PublishOutcome::Result::Finished;
        ShowStatus(QStringLiteral("Finalizado."), StatusMilliseconds);
    } else {
        outcome.result = PublishOutcome::Result::FinishedWithErrors;
        ShowStatus(failureSummary(m_failures, m_firstError), StatusMilliseconds);
    }
    m_client->Endcon();
    m_client.reset();
    return outcome;
}

void PublishRun::ShowStatus(const QString& strStatus, int lWaitMilliseconds)
{
    if (cancelled()) {
        return;
    }
    Q_EMIT statusChanged(strStatus);
    m_pause.wait(lWaitMilliseconds);
}

void PublishRun::deleteRemoteFiles()
{
    const QString prefix = m_remoteFolder + QStringLiteral("/img/");
    // A missing or unreadable folder leaves nothing to clean; the uploads into it will say so.
    const FtpListing listing = m_client->listNames(prefix);
    if (!listing.status) {
        return;
    }
    for (const QString& name : listing.names) {
        if (cancelled()) {
            return;
        }
        if (!isDeletablePhotoName(name)) {
            continue;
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
        recordFailure(sLocalFile, QStringLiteral("no se encontró el archivo local."));
        fileDone();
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
                m_client->deletefile(sTempFile);
            }
        }
    }
    if (!status) {
        recordFailure(sRemoteFile, status.text());
    }
    fileDone();
}

void PublishRun::getDirFiles(const QFileInfoList& files)
{
    for (const QFileInfo& file : files) {
        if (cancelled()) {
            return;
        }
        const QString sRemoteFile = m_remoteFolder + QStringLiteral("/img/") + file.fileName();
        const FtpStatus status = m_client->putfile(sRemoteFile, file.filePath());
        if (!status) {
            recordFailure(sRemoteFile,
                          status.code == FtpError::FileNotFound ? QStringLiteral("no se encontró el archivo local.")
                                                                : status.text());
        }
        fileDone();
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
