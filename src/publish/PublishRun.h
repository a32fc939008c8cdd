#pragma once

#include "transport/FtpAccount.h"
#include "transport/FtpClient.h"
#include "FolderMirrors.h"
#include "PublishPlanner.h"
#include "settings/PublishSettings.h"
#include "SiteUpload.h"

#include <QFileInfoList>
#include <QObject>
#include <QString>
#include <QTemporaryFile>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Pause;

// How a run ended.
struct PublishOutcome
{
    enum class Result
    {
        NoSession,          // no FTP session could be made; only "Buscando el Servidor..." was shown
        ConnectFailed,      // the login failed; the status shows "Error: " and the reason
        Finished,           // everything done; the status shows "Finalizado." (or says the catalog went in place)
        FinishedWithErrors, // the run went to its end but some files failed; the status says how many
        Stopped,            // stopped by the operator between two transfers; the status shows "Detenido."
        Cancelled,          // abandoned through cancel()
        FolderMissing,      // the remote folder (or its photo folder) does not exist and was not created
    };
    Result result = Result::NoSession;
    bool connected = false; // the login succeeded
    int failures = 0;
    QString firstError;          // "<path>: <reason>" of the first failure, empty when none
    bool catalogInPlace = false; // the server refused the rename: the catalog was written in place
    QString remoteFolder;        // the remote folder the run used: over SFTP it may be found in the login folder
};

// One publishing run, without widgets, in one of two ways:
//
// Full run (PublishSettings::onlyChanges false): removes the remote "img/*.jpg" photos,
// uploads the catalog and then every file of the local photo folder, announcing each step
// on statusChanged and waiting after each announcement so the operator can read it.
//
// Changes only (onlyChanges true): shows every status without waiting after it (the form keeps
// them readable in a list of steps), reads the manifest it keeps in the remote photo folder
// (PublishPlanner), uploads the new photos under their own names and the changed ones under a
// temporary name renamed over the old one, puts the catalog in place (sent under a temporary
// name while the server's state is read), then deletes the remote photos that are no longer
// local (and temporary files of an earlier cut run), and puts the new manifest in place last,
// through a temporary name and a rename. A photo folder the server will not list is looked
// for: a remote folder or photo folder that does not exist is created when the operator agrees
// (setCreateFolderQuestion), and otherwise ends the run with "Error: la carpeta «f» no existe
// en el servidor."; over SFTP a folder "/f" missing from the server's root is looked for, or
// created, as "f" in the login folder (PublishOutcome::remoteFolder then tells it). Requests that do not depend on one another go to the
// session together (FtpClient::runTogether). Statuses: the four opening ones, "Sin cambios: N
// fotos" once when N photos are current, "Subiendo Fotos...", "Subiendo XML...", each
// deleted photo's name and full remote path, and the final status.
//
// Paths, with f the remote folder exactly as given and a the program folder:
//   catalog  f + "/tesmar.xml"  from a/tesmar.xml (sent as f + "/tesmar.xml.tmp", then
//            renamed into place, so the web site never reads a half-written catalog)
//   photos   f + "/img/" + name from a/jpg/name, every file of that folder (sub-folders skipped)
//   cleanup  the names listed in f + "/img/" that end in ".jpg" (any case) and are bare file
//            names: one holding "/", "\" or a control character, or "." or "..", is left alone.
// Full-run statuses in order: "Buscando el Servidor...", "Conectando al Servidor...", then either
// "Error: " + reason (end), or "Conectado", "Buscando Archivo de Fotos...", for each remote
// photo its name and then its full remote path, "Subiendo XML...", "Subiendo Fotos...",
// and "Finalizado." or, when a deletion or upload failed or the local catalog is missing,
// a summary with the number of failures and the first one.
//
// Both ways: a missing local photo folder uploads no photos and is no failure; one that
// exists but cannot be listed is a failure, and then no remote photo is deleted. When the
// local folder holds no photo ("*.jpg"; other files do not count) while the server holds
// some, the run asks (see setDeleteAllQuestion) before deleting them all. An upload that
// failed part-way is deleted from the server (best effort), so no page shows half a photo.
// When the server refuses to rename the catalog into place and it is written in place
// instead, the final status says so. The progress counts the transfers that succeeded.
// Both ways write the manifest at the end, a stopped run too (of what did arrive), so a
// later run of changes starts from what the server holds.
//
// Both ways, besides: the gallery (jpg/galeria and its previews in jpg/galeria/480, when the computer has that
// folder) goes to f + "/img/galeria" and f + "/img/galeria/480", and the web site given to setSite goes beside the
// catalog, changes only (FolderMirrors; a full run sends every file again): the gallery and the site's pages with
// the photos, the site's index pages after the catalog and index.html last; then the files the computer no longer
// has are deleted, once the catalog and the index pages are in place, and the stale photos with them. Statuses, after
// "Subiendo Fotos..." (and, in a run of changes, before "Subiendo XML..."): "Subiendo Galería..." and "Subiendo Sitio
// Web..." when they have files to send, or "Sitio Web sin cambios."; after the catalog "Subiendo Índice del Sitio
// Web..." and the number of stale files deleted.
//
// run() blocks; call it on a worker thread and connect the signals (queued) to the GUI.
class PublishRun : public QObject
{
    Q_OBJECT
public:
    static constexpr int StatusMilliseconds = 1000;

    // Answers whether the run may delete all of the server's photos (their number given)
    // while the computer has none. Called on the run's thread.
    using DeleteAllQuestion = std::function<bool(int photos)>;

    // programFolder: the folder holding tesmar.xml and jpg/. factory: makes the run's FTP
    // session. pause: waits StatusMilliseconds after every status of a full run; must outlive the run.
    PublishRun(QString programFolder, FtpClientFactory factory, Pause& pause, QObject* parent = nullptr);
    ~PublishRun() override;

    // Without a question (the default) the server's photos are never all deleted.
    void setDeleteAllQuestion(DeleteAllQuestion question) { m_deleteAllQuestion = std::move(question); }
    // Asked, on the run's thread, whether to create a missing remote folder: the folder as
    // given (or its photo folder) and the folder that would be created. Without a question
    // (the default) nothing is created and the run ends.
    using CreateFolderQuestion = std::function<bool(const QString& missing, const QString& create)>;
    void setCreateFolderQuestion(CreateFolderQuestion question) { m_createFolderQuestion = std::move(question); }
    // Asked, on the run's thread, whether to trust an SFTP host key this computer does not know.
    // Without a question (the default) such a key is refused.
    void setHostKeyQuestion(HostKeyQuestion question) { m_hostKeyQuestion = std::move(question); }
    // Asked, on the run's thread, whether to replace a stored SFTP host key by the one the server
    // shows now. Without a question (the default) a changed key is refused.
    void setHostKeyChangeQuestion(HostKeyChangeQuestion question) { m_hostKeyChangeQuestion = std::move(question); }
    // Asked, on the run's thread, whether the site may replace files the server holds that this program did not
    // put there (their remote paths). Without a question (the default), or on "no", those files stay as they
    // are and the rest of the site goes up.
    using ReplaceForeignQuestion = std::function<bool(const QStringList& remoteFiles)>;
    void setReplaceForeignQuestion(ReplaceForeignQuestion question) { m_replaceForeignQuestion = std::move(question); }
    // The web site to publish beside the catalog; nothing (the default) publishes none.
    void setSite(std::optional<SiteUpload> site) { m_site = std::move(site); }

    // The whole run with this account and remote folder. Emits statusChanged and progressChanged
    // from the calling thread.
    PublishOutcome run(const PublishSettings& settings);
    // Makes a run in progress stop soon, without further statuses. Any thread.
    void cancel();
    // Makes a run in progress stop once the transfer under way is done (the catalog's upload and
    // rename count as one); the run then shows "Detenido.". Any thread.
    void stop();

    // Text of the last status of a run that went to its end with failures.
    static QString failureSummary(int failures, const QString& firstError);
    // Text of the last status of a run that found no remote folder of that name.
    static QString folderMissingText(const QString& folder);
    // Text of the last status of a run whose server replaced files by deleting the old one first.
    static QString twoStepReplaceText();
    // Text of the last status of a run whose catalog was written in place.
    static QString catalogInPlaceText();
    // Text of the status of a run that left files of others in place of the site's own.
    static QString keptForeignText(int files);
    // Text of the status before deleting the gallery's and the site's files the computer no longer has.
    static QString staleFilesText(int files);

Q_SIGNALS:
    void statusChanged(const QString& text);
    // done of total transfers (the catalog and the photos to send) that succeeded.
    void progressChanged(int done, int total);

private:
    struct LocalPhotos;

    void ShowStatus(const QString& strStatus, int lWaitMilliseconds);
    void runFull(const LocalPhotos& local);
    void runChanges(const LocalPhotos& local);
    bool mayDeleteAll(const LocalPhotos& local, int remotePhotos);
    // Finds the remote folder whose photo folder could not be listed, or creates what is missing
    // when the operator agrees; sets m_remoteFolder. False: the run ends (m_missingFolder says why).
    bool settleRemoteFolder();
    // Whether a failed upload may have left part of its file on the server.
    static bool mayHaveLeftPart(const FtpStatus& status);
    // Deletes these remote files (cut uploads, temporary names), ignoring failures.
    void deleteQuietly(const QStringList& remoteFiles);
    // The entries of the server's manifest for the photos the server keeps though the computer
    // lacks them (their deletion refused, or the local folder unreadable).
    static QList<PhotoFile> keptPhotos(const LocalPhotos& local,
                                       const std::optional<QList<PhotoFile>>& manifest,
                                       const std::optional<QStringList>& remote);
    void deleteRemoteFiles(const QStringList& names);
    void uploadCatalog();
    // Batch hooks that stop starting requests once the run halts; done hears each request's end.
    FtpBatchHooks hooks(std::function<void(int, const FtpReply&)> done);
    // Counts a photo that reached the server (and lists it for the manifest), or its failure.
    void photoSent(const PhotoFile& photo, const QString& remoteFile, const FtpStatus& status);
    // The manifest of these photos in a local file.
    static bool saveManifest(QTemporaryFile& local, QList<PhotoFile> photos);
    QString manifestTemp() const;
    // Adds the upload of the manifest of these photos, under its temporary name, to puts.
    bool sendManifest(QTemporaryFile& local, const QList<PhotoFile>& photos, QList<FtpRequest>& puts);
    // Puts the manifest sent under its temporary name in place.
    void renameManifest(const QTemporaryFile& local);
    // Writes the manifest of the photos published, through its temporary name.
    void writeManifest();
    // Reads what the server holds of the gallery and the site; false when there is nothing of them to publish.
    bool prepareMirrors(bool sendAll);
    // Sends the gallery and the site's pages, or their index pages; false when a file failed.
    bool sendMirrors(bool indexes);
    // Deletes the gallery's and the site's files the computer no longer has, and writes their manifests.
    void finishMirrors(bool deleteStale);
    void fileDone();
    void recordFailure(const QString& path, const QString& reason);
    bool cancelled() const { return m_cancelled.load(); }
    bool halted() const { return m_cancelled.load() || m_stopped.load(); }

    QString m_programFolder;
    FtpClientFactory m_factory;
    Pause& m_pause;
    DeleteAllQuestion m_deleteAllQuestion;
    CreateFolderQuestion m_createFolderQuestion;
    HostKeyQuestion m_hostKeyQuestion;
    HostKeyChangeQuestion m_hostKeyChangeQuestion;
    ReplaceForeignQuestion m_replaceForeignQuestion;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_stopped{false};
    bool m_pauseAfterStatus = true;

    // State of the run in progress.
    std::unique_ptr<FtpClient> m_client;
    QString m_remoteFolder;
    bool m_sftp = false;
    bool m_folderSettled = false; // the remote folder was looked for once already
    QString m_missingFolder;      // the run ended for want of this remote folder
    int m_done = 0;
    int m_total = 0;
    int m_failures = 0;
    QString m_firstError;
    bool m_catalogInPlace = false;
    QList<PhotoFile> m_published; // photos the server holds as they are, for the manifest
    std::optional<SiteUpload> m_site;
    std::unique_ptr<FolderMirrors> m_mirrors; // the gallery and the site of the run in progress
};
