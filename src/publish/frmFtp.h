#pragma once

#include "transport/CurlFtpClient.h"
#include "transport/FtpClient.h"
#include "settings/KeyringSettingsStore.h"
#include "PublishRun.h"
#include "settings/PublishSettings.h"
#include "SiteUpload.h"
#include "SleepPause.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTime>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;
class TovrinButton;
class PublishSettingsStore;
class Pause;

// The publishing form "Conexión Web": server, user, password and remote folder, a
// start button, a close button and a status line with a progress bar under it, then the
// list of the run's steps: every status with the time it was shown, selectable and copyable,
// kept until the next run.
//
// How the main window uses it: keep a QPointer<frmFtp>; when it is null create the
// form with new frmFtp(programFolder, mainWindow) and then show it with exec().
//  - "&Cerrar" (and Escape) only hides the form: exec() returns, the object stays, and
//    the next exec() shows the boxes with what was typed and the status with its text.
//  - The title bar's close button unloads it: the object deletes itself (deleteLater)
//    once exec() has returned, so the QPointer turns null and the next showing starts
//    from the initial texts.
//  - While a run is under way the form can be neither hidden nor closed, and a
//    further "Iniciar transferencia" is ignored; the second button then reads
//    "Detener" and stops the run after the transfer under way.
// The initial texts come from the settings store (user "tesmarcar" and folder "/torvane"
// unless set otherwise). After a run that logged in, what the run used is stored again
// (the password where the store keeps passwords), so the next showing starts from it.
//
// Below the status line, in an area of their own: "Protocolo" (FTP or SFTP; a server typed
// "sftp://host[:port]" chooses SFTP), "Subir solo los cambios", "Publicar el sitio web" (see setSite),
// "Recordar contraseña en este equipo" and "Certificado del servidor (opcional)", a PEM
// file to trust for a host with a certificate of its own.
//
// The run works on a thread of its own: the form keeps repainting and answering,
// every status stays on screen for its pause, and the mouse pointer shows busy from
// the start of the run to its end. Destroying the form during a run abandons the run
// (the call in progress ends, nothing further is shown) and waits for its thread.
class frmFtp : public QDialog
{
    Q_OBJECT
public:
    // programFolder: the folder holding tesmar.xml and jpg/. The other parameters are
    // the real ones by default; tests pass stand-ins.
    explicit frmFtp(QString programFolder,
                    QWidget* parent = nullptr,
                    FtpClientFactory factory = CurlFtpClient::factory(),
                    std::shared_ptr<Pause> pause = std::make_shared<SleepPause>(),
                    std::shared_ptr<PublishSettingsStore> settings = KeyringSettingsStore::forThisUser());
    ~frmFtp() override;

    // True from "Iniciar transferencia" until the run has ended.
    bool isRunning() const;
    // The status texts of the last run, in the order shown, without their times.
    QStringList steps() const;
    // A line of the list of steps: the time (to the millisecond), two blanks and the text.
    static QString stepLine(const QTime& at, const QString& text);

    // Builds the dealer's web site for a run, on the form's thread, as the run starts.
    using SiteSource = std::function<SiteUpload()>;
    // Lets runs publish the web site: "Publicar el sitio web", remembered once the operator has chosen, is
    // ticked until then when dealerNamed (the dealer's data names the dealer). Without a source the box is off
    // and disabled.
    void setSite(SiteSource source, bool dealerNamed);

    // Asks the operator whether a run may delete all of the server's photos (their number given)
    // while the computer has none. The default asks with a message box; tests answer themselves.
    using DeleteAllAsker = std::function<bool(QWidget* parent, int photos)>;
    void setDeleteAllAsker(DeleteAllAsker asker) { m_deleteAllAsker = std::move(asker); }
    static bool askDeleteAll(QWidget* parent, int photos);

    // Asks the operator whether to create a remote folder the server lacks: the folder as typed
    // (or its photo folder) and the one that would be created. The default asks with a message
    // box; tests answer themselves.
    using CreateFolderAsker = std::function<bool(QWidget* parent, const QString& missing, const QString& create)>;
    void setCreateFolderAsker(CreateFolderAsker asker) { m_createFolderAsker = std::move(asker); }
    static bool askCreateFolder(QWidget* parent, const QString& missing, const QString& create);

    // Asks the operator whether the web site may replace files the server holds that this program did not put
    // there (their remote paths). The default asks with a message box whose default is no; tests answer
    // themselves.
    using ReplaceForeignAsker = std::function<bool(QWidget* parent, const QStringList& remoteFiles)>;
    void setReplaceForeignAsker(ReplaceForeignAsker asker) { m_replaceForeignAsker = std::move(asker); }
    static bool askReplaceForeign(QWidget* parent, const QStringList& remoteFiles);

    // Asks the operator whether to trust an SFTP server's host key this computer does not know,
    // showing its fingerprint. The default asks with a message box; tests answer themselves.
    using HostKeyAsker =
        std::function<bool(QWidget* parent, const QString& host, const QString& keyType, const QString& fingerprint)>;
    void setHostKeyAsker(HostKeyAsker asker) { m_hostKeyAsker = std::move(asker); }
    static bool askHostKey(QWidget* parent, const QString& host, const QString& keyType, const QString& fingerprint);

    // Tells the operator that an SFTP server's key differs from the stored one, with both
    // fingerprints; true only when the operator ticks the (unticked) box that replaces it.
    using HostKeyChangeAsker = std::function<bool(QWidget* parent,
                                                  const QString& host,
                                                  const QString& keyType,
                                                  const QString& storedFingerprint,
                                                  const QString& newFingerprint)>;
    void setHostKeyChangeAsker(HostKeyChangeAsker asker) { m_hostKeyChangeAsker = std::move(asker); }
    static bool askHostKeyChange(QWidget* parent,
                                 const QString& host,
                                 const QString& keyType,
                                 const QString& storedFingerprint,
                                 const QString& newFingerprint);

public Q_SLOTS:
    // Starts the publishing run with the boxes' texts; ignored while one is under way.
    void cmdConnect_Click();
    // Hides the form, keeping its texts; while a run is under way ("Detener"), stops it instead.
    void cmdCerrar_Click();
    // Escape: as "&Cerrar".
    void reject() override;

Q_SIGNALS:
    // A run has ended (the pointer is back to normal by then).
    void runFinished(const PublishOutcome& outcome);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class BusyCursor;

    void buildControls(const PublishSettings& initial);
    void showStatus(const QString& text);
    void showProgress(int done, int total);
    void onRunFinished(const PublishOutcome& outcome);
    void chooseCertificate();
    // Runs question on this form's thread and waits for its answer on the calling (run's)
    // thread; false should the form go away meanwhile.
    bool askFromRun(const std::function<bool()>& question);

    QString m_programFolder;
    FtpClientFactory m_factory;
    std::shared_ptr<Pause> m_pause;
    std::shared_ptr<PublishSettingsStore> m_settings;
    bool m_tlsRequired = false;
    PublishSettings m_runSettings; // what the run in progress uses
    // Server, user and password that reached the server before: a run with them may open all its
    // connections at once.
    std::optional<PublishSettings> m_knownLogin;
    SiteSource m_siteSource;
    // The operator's choice of "Publicar el sitio web", stored or made in this form; nothing before one.
    std::optional<bool> m_publishSite;
    DeleteAllAsker m_deleteAllAsker = &frmFtp::askDeleteAll;
    HostKeyAsker m_hostKeyAsker = &frmFtp::askHostKey;
    CreateFolderAsker m_createFolderAsker = &frmFtp::askCreateFolder;
    HostKeyChangeAsker m_hostKeyChangeAsker = &frmFtp::askHostKeyChange;
    ReplaceForeignAsker m_replaceForeignAsker = &frmFtp::askReplaceForeign;
    // Set when the form goes away during a run: a question still waiting is answered "no".
    std::shared_ptr<std::atomic<bool>> m_abandoned = std::make_shared<std::atomic<bool>>(false);

    QLabel* lblFtp = nullptr;
    QLineEdit* txtFtp = nullptr;
    QLabel* lblUsuario = nullptr;
    QLineEdit* txtUsuario = nullptr;
    QLabel* lblContrasena = nullptr;
    QLineEdit* txtContrasena = nullptr;
    QLabel* lblRuta = nullptr;
    QLineEdit* txtRuta = nullptr;
    TovrinButton* cmdConnect = nullptr;
    TovrinButton* cmdCerrar = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblPasos = nullptr;
    QPlainTextEdit* txtPasos = nullptr;
    QLabel* lblProtocolo = nullptr;
    QComboBox* cboProtocolo = nullptr;
    QProgressBar* prgArchivos = nullptr;
    QCheckBox* chkSoloCambios = nullptr;
    QCheckBox* chkSitio = nullptr;
    QCheckBox* chkRecordar = nullptr;
    QLabel* lblCertificado = nullptr;
    QLineEdit* txtCertificado = nullptr;
    QPushButton* cmdCertificado = nullptr;

    std::unique_ptr<PublishRun> m_run;
    std::unique_ptr<QThread> m_worker;
    std::unique_ptr<BusyCursor> m_busy;
};
