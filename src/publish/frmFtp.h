#pragma once

#include "CurlFtpClient.h"
#include "FileSettingsStore.h"
#include "FtpClient.h"
#include "PublishRun.h"
#include "PublishSettings.h"
#include "SleepPause.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QThread;
class TovrinButton;
class PublishSettingsStore;
class Pause;

// The publishing form "Conexión Web": server, user, password and remote folder, a
// start button, a close button and a status line with a progress bar under it.
//
// How the main window uses it: keep a QPointer<frmFtp>; when it is null create the
// form with new frmFtp(programFolder, mainWindow) and then show it with exec().
//  - "&Cerrar" (and Escape) only hides the form: exec() returns, the object stays, and
//    the next exec() shows the boxes with what was typed and the status with its text.
//  - The title bar's close button unloads it: the object deletes itself (deleteLater)
//    once exec() has returned, so the QPointer turns null and the next showing starts
//    from the initial texts.
//  - While a run is under way the form can be neither hidden nor closed, and a
//    further "Iniciar transferencia" is ignored.
// The initial texts come from the settings store (server and password as installed,
// user "tesmarcar" and folder "/torvane" unless set otherwise); what the operator
// types is never stored.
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
                    std::shared_ptr<PublishSettingsStore> settings = std::make_shared<FileSettingsStore>());
    ~frmFtp() override;

    // True from "Iniciar transferencia" until the run has ended.
    bool isRunning() const;

public Q_SLOTS:
    // Starts the publishing run with the boxes' texts; ignored while one is under way.
    void cmdConnect_Click();
    // Hides the form, keeping its texts; ignored while a run is under way.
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

    QString m_programFolder;
    FtpClientFactory m_factory;
    std::shared_ptr<Pause> m_pause;
    bool m_tlsRequired = false;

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
    QProgressBar* prgArchivos = nullptr;

    std::unique_ptr<PublishRun> m_run;
    std::unique_ptr<QThread> m_worker;
    std::unique_ptr<BusyCursor> m_busy;
};
