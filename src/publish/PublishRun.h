#pragma once

#include "FtpClient.h"
#include "PublishSettings.h"

#include <QFileInfoList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class Pause;

// How a run ended.
struct PublishOutcome
{
    enum class Result
    {
        NoSession,          // no FTP session could be made; only "Buscando el Servidor..." was shown
        ConnectFailed,      // the login failed; the status shows "Error: " and the reason
        Finished,           // everything deleted and uploaded; the status shows "Finalizado."
        FinishedWithErrors, // the run went to its end but some files failed; the status says how many
        Cancelled,          // abandoned through cancel()
    };
    Result result = Result::NoSession;
    bool connected = false; // the login succeeded
    int failures = 0;
    QString firstError; // "<path>: <reason>" of the first failure, empty when none
};

// One publishing run, without widgets: removes the remote "img/*.jpg" photos, uploads
// the catalog and then every file of the local photo folder, announcing each step on
// statusChanged and waiting after each announcement so the operator can read it.
//
// Paths, with f the remote folder exactly as given and a the program folder:
//   catalog  f + "/tesmar.xml"  from a/tesmar.xml (sent as f + "/tesmar.xml.tmp", then
//            renamed into place, so the web site never reads a half-written catalog)
//   photos   f + "/img/" + name from a/jpg/name, every file of that folder (sub-folders skipped)
//   cleanup  the names listed in f + "/img/" that end in ".jpg" (any case) and are bare file
//            names: one holding "/", "\" or a control character, or "." or "..", is left alone.
// Statuses in order: "Buscando el Servidor...", "Conectando al Servidor...", then either
// "Error: " + reason (end), or "Conectado", "Buscando Archivo de Fotos...", for each remote
// photo its name and then its full remote path, "Subiendo XML...", "Subiendo Fotos...",
// and "Finalizado." or, when a deletion or upload failed or the local catalog is missing,
// a summary with the number of failures and the first one. A missing local photo folder
// uploads no photos and is no failure; one that exists but cannot be listed is a failure,
// and then no remote photo is deleted.
//
// run() blocks; call it on a worker thread and connect the signals (queued) to the GUI.
class PublishRun : public QObject
{
    Q_OBJECT
public:
    static constexpr int StatusMilliseconds = 1000;

    // programFolder: the folder holding tesmar.xml and jpg/. factory: makes the run's FTP
    // session. pause: waits StatusMilliseconds after every status; must outlive the run.
    PublishRun(QString programFolder, FtpClientFactory factory, Pause& pause, QObject* parent = nullptr);
    ~PublishRun() override;

    // The whole run with this account and remote folder. Emits statusChanged and progressChanged
    // from the calling thread.
    PublishOutcome run(const PublishSettings& settings);
    // Makes a run in progress stop soon, without further statuses. Any thread.
    void cancel();

    // Text of the last status of a run that went to its end with failures.
    static QString failureSummary(int failures, const QString& firstError);

Q_SIGNALS:
    void statusChanged(const QString& text);
    // done of total files (the catalog and the photos) uploaded or given up.
    void progressChanged(int done, int total);

private:
    void ShowStatus(const QString& strStatus, int lWaitMilliseconds);
    void deleteRemoteFiles();
    void uploadCatalog();
    void getDirFiles(const QFileInfoList& files);
    void fileDone();
    void recordFailure(const QString& path, const QString& reason);
    bool cancelled() const { return m_cancelled.load(); }

    QString m_programFolder;
    FtpClientFactory m_factory;
    Pause& m_pause;
    std::atomic<bool> m_cancelled{false};

    // State of the run in progress.
    std::unique_ptr<FtpClient> m_client;
    QString m_remoteFolder;
    int m_done = 0;
    int m_total = 0;
    int m_failures = 0;
    QString m_firstError;
};
