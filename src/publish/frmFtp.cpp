/*
 * Shows the dialog that collects the connection settings and drives one publishing run at a time.
 * cmdConnect_Click copies the controls into a PublishSettings, creates the PublishRun and starts
 * it on a worker thread. Status and progress come back as queued signals, while questions go
 * through askFromRun, which blocks the worker until this thread has an answer. A queued
 * onRunFinished then joins the thread, takes the run down and stores settings that reached the
 * server. m_worker doubles as the running flag that starting, hiding and closing consult, so it is
 * set and reset on the form's thread.
 */
#include "frmFtp.h"

#include "FormButtons.h"
#include "Pause.h"
#include "settings/PublishSettingsStore.h"
#include "TovrinButton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTime>

#include <chrono>
#include <future>

namespace {

// Sizes of the form in pixels (its design is in twips, 15 to the pixel).
constexpr int FormWidth = 312;
// Top and height of lblStatus, which buildControls repeats as literals: change both together, or
// the rows below overlap the label.
constexpr int StatusBottom = 224 + 49;
constexpr int ProgressTop = StatusBottom + 3;
constexpr int ProgressHeight = 12;
// The run's steps, each with its time, under the status line.
constexpr int StepsLabelTop = ProgressTop + ProgressHeight + 6;
constexpr int StepsTop = StepsLabelTop + 19;
constexpr int StepsHeight = 104;
// The options' area, below everything the form had before.
constexpr int OptionsTop = StepsTop + StepsHeight + 8;
// With the values above, OptionsTop is 425 and the form 571 high. The certificate box, the lowest
// control, runs from 453 + 87 = 540 to 565, which leaves 6 pixels under it.
constexpr int FormHeight = OptionsTop + 146;
// The option rows below the protocol's.
constexpr int CheckTop = OptionsTop + 28;

// Shows every character of a password box as "-".
class DashPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint,
                  const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return u'-';
        }
        // No delay: a typed character is masked at once, even on platforms that show the last one
        // for a moment.
        if (hint == SH_LineEdit_PasswordMaskDelay) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Bold "MS Sans Serif" 8.25; a sans-serif stands in where that face is missing.
QFont statusFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

// The form's own icon: a globe with an upward arrow.
QIcon publishIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 70, 140), 2));
    p.setBrush(QColor(90, 160, 230));
    p.drawEllipse(QRectF(2, 6, 24, 24));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(9, 6, 10, 24));
    p.drawLine(QPointF(2, 18), QPointF(26, 18));
    // Clockwise from the tip at (24, 2): the head spans x 17 to 31, the shaft x 21 to 27 down to y
    // 20. Drawn after the globe so that it lies over it.
    QPainterPath arrow;
    arrow.moveTo(24, 2);
    arrow.lineTo(31, 11);
    arrow.lineTo(27, 11);
    arrow.lineTo(27, 20);
    arrow.lineTo(21, 20);
    arrow.lineTo(21, 11);
    arrow.lineTo(17, 11);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(238, 0, 0));
    p.drawPath(arrow);
    return QIcon(pixmap);
}

} // namespace

// The busy pointer for the length of a run, put back however the run ends.
class frmFtp::BusyCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. That is why the
    // class cannot be copied.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A null pause is replaced by a SleepPause. A null settings store is allowed too: the form then
// starts from the defaults of PublishSettings and stores nothing after a run.
frmFtp::frmFtp(QString programFolder,
               QWidget* parent,
               FtpClientFactory factory,
               std::shared_ptr<Pause> pause,
               std::shared_ptr<PublishSettingsStore> settings)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_programFolder(std::move(programFolder))
    , m_factory(std::move(factory))
    , m_pause(pause ? std::move(pause) : std::make_shared<SleepPause>())
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("frmFtp"));
    setWindowTitle(QStringLiteral("Conexión Web"));
    setWindowIcon(publishIcon());
    setFixedSize(FormWidth, FormHeight);
    QPalette pal = palette();
    // The form's background is the colour of caption text, light on every usual scheme.
    pal.setColor(QPalette::Window, pal.color(QPalette::HighlightedText));
    setPalette(pal);
    setAutoFillBackground(true);

    const PublishSettings initial = m_settings ? m_settings->load() : PublishSettings();
    m_tlsRequired = initial.tlsRequired;
    buildControls(initial);
    // Stored settings are those of a run that reached the server.
    if (!initial.server.isEmpty()) {
        // The password in here may still be empty; the lookup below fills it in when the keyring
        // has it.
        m_knownLogin = initial;
    }
    // The answer may come after the form has been deleted, so the callback holds a QPointer and
    // checks it instead of capturing this.
    if (initial.password.isEmpty() && m_settings) {
        // The keyring answers later; what the operator typed meanwhile wins.
        m_settings->findPassword(initial, [form = QPointer<frmFtp>(this)](const QString& password) {
            // Completes the known login, so that cmdConnect_Click finds the same password in the
            // box and in m_knownLogin. A password already there, for instance from a run that
            // connected meanwhile, is kept.
            if (form && form->m_knownLogin && form->m_knownLogin->password.isEmpty()) {
                form->m_knownLogin->password = password;
            }
            if (form && form->txtContrasena->text().isEmpty() && !form->isRunning()) {
                form->txtContrasena->setText(password);
            }
        });
    }

    // Centres on the parent's screen, or on the primary one without a parent. rect().center() is
    // half the form's size, about (155, 285), so subtracting it turns the screen's centre into a
    // top left corner.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

// The flag must be set before waiting. The worker may be blocked in askFromRun on a question that
// only this thread's event loop can deliver, and this thread is about to block in wait(); the flag
// lets the worker give up with "no" instead of both waiting forever. Once the worker has ended,
// the members go in reverse order of declaration: the thread object, then the run, and later the
// pause the run was given.
frmFtp::~frmFtp()
{
    m_abandoned->store(true);
    if (m_worker) {
        m_run->cancel();
        m_worker->wait();
    }
}

void frmFtp::buildControls(const PublishSettings& initial)
{
    auto label = [this](const char* name, const QString& caption, int top) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(16, top, 89, 17);
        return l;
    };
    auto box = [this](const char* name, const QString& text, int top) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(128, top, 137, 25);
        return e;
    };
    lblFtp = label("lblFtp", QStringLiteral("Servidor"), 24);
    txtFtp = box("txtFtp", initial.server, 24);
    lblUsuario = label("lblUsuario", QStringLiteral("Usuario"), 56);
    txtUsuario = box("txtUsuario", initial.user, 56);
    lblContrasena = label("lblContrasena", QStringLiteral("Contraseña"), 88);
    txtContrasena = box("txtContrasena", initial.password, 88);
    auto* dashes = new DashPasswordStyle;
    // setStyle() does not take ownership of the style, so the box becomes its parent and deletes
    // it.
    dashes->setParent(txtContrasena);
    txtContrasena->setStyle(dashes);
    txtContrasena->setEchoMode(QLineEdit::Password);
    lblRuta = label("lblRuta", QStringLiteral("Ruta"), 120);
    txtRuta = box("txtRuta", initial.remoteFolder, 120);

    cmdConnect = FormButtons::Create(QStringLiteral("cmdConnect"), this);
    cmdConnect->move(24, 176);
    cmdCerrar = FormButtons::Create(QStringLiteral("cmdCerrar"), this);
    cmdCerrar->move(160, 176);
    connect(cmdConnect, &TovrinButton::Click, this, &frmFtp::cmdConnect_Click);
    connect(cmdCerrar, &TovrinButton::Click, this, &frmFtp::cmdCerrar_Click);

    lblStatus = new QLabel(QStringLiteral("No iniciado..."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(8, 224, 297, 49);
    lblStatus->setFont(statusFont());
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    prgArchivos = new QProgressBar(this);
    prgArchivos->setObjectName(QStringLiteral("prgArchivos"));
    prgArchivos->setGeometry(8, ProgressTop, 297, ProgressHeight);
    // A range of 0 to 0 would make Qt show a moving busy bar; 0 to 1 with value 0 is an empty one.
    prgArchivos->setRange(0, 1);
    prgArchivos->setValue(0);
    prgArchivos->setTextVisible(false);

    lblPasos = new QLabel(QStringLiteral("Pas&os de la transferencia"), this);
    lblPasos->setObjectName(QStringLiteral("lblPasos"));
    lblPasos->setGeometry(16, StepsLabelTop, 289, 17);
    txtPasos = new QPlainTextEdit(this);
    txtPasos->setObjectName(QStringLiteral("txtPasos"));
    txtPasos->setGeometry(8, StepsTop, 297, StepsHeight);
    // Read-only but selectable and copyable, so a step can go into a message to the provider.
    txtPasos->setReadOnly(true);
    // Set after setReadOnly(), which resets these flags itself and would drop the selection by
    // keyboard.
    txtPasos->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtPasos->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the next control instead of being held by the list.
    txtPasos->setTabChangesFocus(true);
    lblPasos->setBuddy(txtPasos);

    lblProtocolo = new QLabel(QStringLiteral("&Protocolo"), this);
    lblProtocolo->setObjectName(QStringLiteral("lblProtocolo"));
    lblProtocolo->setGeometry(16, OptionsTop + 3, 89, 17);
    cboProtocolo = new QComboBox(this);
    cboProtocolo->setObjectName(QStringLiteral("cboProtocolo"));
    // The order matters: cmdConnect_Click takes index 1 as SFTP, and showProtocol takes index 0 as
    // the protocol that uses a TLS certificate.
    cboProtocolo->addItems({QStringLiteral("FTP"), QStringLiteral("SFTP")});
    cboProtocolo->setCurrentIndex(initial.sftp || !CurlSftpClient::sftpServer(initial.server).isEmpty() ? 1 : 0);
    cboProtocolo->setGeometry(128, OptionsTop, 137, 24);
    cboProtocolo->setToolTip(QStringLiteral("SFTP: conexión SSH, con la contraseña o la clave SSH de este equipo."));
    lblProtocolo->setBuddy(cboProtocolo);
    // Typing the scheme is choosing the protocol.
    connect(txtFtp, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!CurlSftpClient::sftpServer(text).isEmpty()) {
            // One way only: removing the scheme again leaves SFTP chosen until the operator
            // changes it.
            cboProtocolo->setCurrentIndex(1);
        }
    });

    chkSoloCambios = new QCheckBox(QStringLiteral("&Subir solo los cambios"), this);
    chkSoloCambios->setObjectName(QStringLiteral("chkSoloCambios"));
    chkSoloCambios->setGeometry(16, CheckTop, 289, 20);
    chkSoloCambios->setChecked(initial.onlyChanges);
    chkSoloCambios->setToolTip(QStringLiteral("Sube solo las fotos nuevas o cambiadas y borra del sitio las que ya no "
                                              "están en el equipo."));

    chkSitio = new QCheckBox(QStringLiteral("Publicar el sitio &web"), this);
    chkSitio->setObjectName(QStringLiteral("chkSitio"));
    chkSitio->setGeometry(16, CheckTop + 22, 289, 20);
    chkSitio->setToolTip(QStringLiteral("Actualiza el sitio web del concesionario y sube sus páginas junto al "
                                        "catálogo."));
    // The stored choice is kept apart from the box, which stays unticked and disabled until
    // setSite. A run started before that still stores the earlier choice unchanged.
    m_publishSite = initial.publishSite;
    chkSitio->setChecked(false);
    chkSitio->setEnabled(false); // until setSite gives a way to build it
    // clicked comes only from the operator's action, whereas toggled would also fire for
    // setChecked(). The tick that setSite puts there is therefore not taken for a choice.
    connect(chkSitio, &QCheckBox::clicked, this, [this](bool checked) { m_publishSite = checked; });

    chkRecordar = new QCheckBox(QStringLiteral("&Recordar contraseña en este equipo"), this);
    chkRecordar->setObjectName(QStringLiteral("chkRecordar"));
    chkRecordar->setGeometry(16, CheckTop + 44, 289, 20);
    chkRecordar->setChecked(initial.rememberPassword);
    chkRecordar->setToolTip(QStringLiteral("Sin un llavero del escritorio, guarda la contraseña en el archivo de "
                                           "ajustes, legible solo por su usuario."));

    lblCertificado = new QLabel(QStringLiteral("C&ertificado del servidor (opcional)"), this);
    lblCertificado->setObjectName(QStringLiteral("lblCertificado"));
    lblCertificado->setGeometry(16, CheckTop + 68, 289, 17);
    txtCertificado = new QLineEdit(initial.certificateFile, this);
    txtCertificado->setObjectName(QStringLiteral("txtCertificado"));
    txtCertificado->setGeometry(16, CheckTop + 87, 249, 25);
    txtCertificado->setToolTip(QStringLiteral("Archivo PEM del certificado en que confiar para un servidor con un "
                                              "certificado propio."));
    lblCertificado->setBuddy(txtCertificado);
    cmdCertificado = new QPushButton(QStringLiteral("…"), this);
    cmdCertificado->setObjectName(QStringLiteral("cmdCertificado"));
    cmdCertificado->setGeometry(269, CheckTop + 87, 36, 25);
    cmdCertificado->setToolTip(QStringLiteral("Elegir el archivo del certificado"));
    // Push buttons in a dialog are auto-default, so without this Enter in a text box could open
    // the file chooser.
    cmdCertificado->setAutoDefault(false);
    connect(cmdCertificado, &QPushButton::clicked, this, &frmFtp::chooseCertificate);

    // A TLS certificate means nothing to SSH.
    const auto showProtocol = [this](int index) {
        for (QWidget* w : std::initializer_list<QWidget*>{lblCertificado, txtCertificado, cmdCertificado}) {
            w->setEnabled(index == 0);
        }
    };
    connect(cboProtocolo, &QComboBox::currentIndexChanged, this, showProtocol);
    // currentIndexChanged fires only on a change, so the state for the initial protocol is set by
    // hand.
    showProtocol(cboProtocolo->currentIndex());
}

// An earlier choice of the operator wins over dealerNamed. With a stored "no" and dealerNamed true
// the box stays unticked; with nothing stored it is ticked. An empty source disables and unticks
// it whatever was chosen, but leaves m_publishSite as it is.
void frmFtp::setSite(SiteSource source, bool dealerNamed)
{
    m_siteSource = std::move(source);
    chkSitio->setEnabled(bool(m_siteSource));
    chkSitio->setChecked(m_siteSource && m_publishSite.value_or(dealerNamed));
}

void frmFtp::chooseCertificate()
{
    const QString file = QFileDialog::getOpenFileName(this,
                                                      QStringLiteral("Certificado del servidor"),
                                                      txtCertificado->text(),
                                                      QStringLiteral("Certificados (*.pem *.crt);;Todos (*)"));
    // Cancelling the chooser gives an empty name, which keeps the file already entered.
    if (!file.isEmpty()) {
        txtCertificado->setText(file);
    }
}

bool frmFtp::isRunning() const
{
    // Stays true after the thread's work is done, until onRunFinished has been handled on the
    // form's thread.
    return m_worker != nullptr;
}

void frmFtp::cmdConnect_Click()
{
    if (m_worker) {
        return;
    }
    PublishSettings settings;
    settings.server = txtFtp->text();
    settings.user = txtUsuario->text();
    settings.password = txtContrasena->text();
    settings.remoteFolder = txtRuta->text();
    // No control shows this one: it is carried from the loaded settings into the run, and so back
    // into the store.
    settings.tlsRequired = m_tlsRequired;
    settings.onlyChanges = chkSoloCambios->isChecked();
    settings.rememberPassword = chkRecordar->isChecked();
    settings.certificateFile = txtCertificado->text().trimmed();
    settings.sftp = cboProtocolo->currentIndex() == 1 || !CurlSftpClient::sftpServer(settings.server).isEmpty();
    // The choice, not the box's state: a box ticked only because the dealer is named is not stored
    // as the operator's decision.
    settings.publishSite = m_publishSite;
    // The login is known only if server, user, password and protocol all equal those of the last
    // login that worked. One changed letter in the password makes it unknown again, while a
    // different remote folder or certificate file does not.
    settings.knownLogin = m_knownLogin && m_knownLogin->server == settings.server &&
                          m_knownLogin->user == settings.user && m_knownLogin->password == settings.password &&
                          m_knownLogin->sftp == settings.sftp;
    // onRunFinished works from this copy, because the boxes stay editable during the run and may
    // no longer hold what was used.
    m_runSettings = settings;

    prgArchivos->setRange(0, 1);
    prgArchivos->setValue(0);
    txtPasos->clear(); // kept until the next run
    // Before the site is built, since that happens on this thread and the form does not answer
    // meanwhile.
    m_busy = std::make_unique<BusyCursor>();
    m_run = std::make_unique<PublishRun>(m_programFolder, m_factory, *m_pause);
    if (m_siteSource && chkSitio->isChecked()) {
        // Built here, where the catalog lives; unchanged files are not written again.
        m_run->setSite(m_siteSource());
    }
    // Emitted on the worker thread: queued to this form's thread.
    connect(m_run.get(), &PublishRun::statusChanged, this, &frmFtp::showStatus);
    connect(m_run.get(), &PublishRun::progressChanged, this, &frmFtp::showProgress);
    // The question is asked on this form's thread while the run's thread waits for the answer,
    // giving up (no) should the form go away meanwhile.
    m_run->setDeleteAllQuestion([this](int photos) {
        // An empty asker means "no". The number is captured by value because the queued question
        // can outlast this callback when askFromRun gives up; the questions below copy their
        // arguments for the same reason.
        return askFromRun([this, photos] { return m_deleteAllAsker && m_deleteAllAsker(this, photos); });
    });
    m_run->setCreateFolderQuestion([this](const QString& missing, const QString& create) {
        return askFromRun(
            [this, missing, create] { return m_createFolderAsker && m_createFolderAsker(this, missing, create); });
    });
    m_run->setReplaceForeignQuestion([this](const QStringList& remoteFiles) {
        return askFromRun(
            [this, remoteFiles] { return m_replaceForeignAsker && m_replaceForeignAsker(this, remoteFiles); });
    });
    m_run->setHostKeyQuestion([this](const QString& host, const QString& keyType, const QString& fingerprint) {
        return askFromRun([this, host, keyType, fingerprint] {
            return m_hostKeyAsker && m_hostKeyAsker(this, host, keyType, fingerprint);
        });
    });
    m_run->setHostKeyChangeQuestion(
        [this](const QString& host, const QString& keyType, const QString& stored, const QString& shown) {
            return askFromRun([this, host, keyType, stored, shown] {
                return m_hostKeyChangeAsker && m_hostKeyChangeAsker(this, host, keyType, stored, shown);
            });
        });
    // A plain pointer is enough for the worker: m_run is released only after the thread has been
    // waited for, both in onRunFinished and on destruction.
    PublishRun* run = m_run.get();
    cmdCerrar->SetCaption(QStringLiteral("&Detener"));
    m_worker.reset(QThread::create([this, run, settings] {
        const PublishOutcome outcome = run->run(settings);
        // Queued with the form as its context, so onRunFinished runs on the form's thread, and is
        // dropped if the form is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, outcome] { onRunFinished(outcome); }, Qt::QueuedConnection);
    }));
    m_worker->start();
}

// Must be called from another thread than the form's, which would otherwise wait for an event that
// it has to deliver itself. Both sides share the promise, so an answer given after the caller has
// given up still has somewhere to go.
bool frmFtp::askFromRun(const std::function<bool()>& question)
{
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> answered = answer->get_future();
    QMetaObject::invokeMethod(
        this, [answer, question] { answer->set_value(question()); }, Qt::QueuedConnection);
    const std::shared_ptr<std::atomic<bool>> abandoned = m_abandoned;
    // Wakes every 50 milliseconds to look at the flag: a future alone could not be woken by the
    // form going away.
    while (answered.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (abandoned->load()) {
            return false;
        }
    }
    return answered.get();
}

void frmFtp::cmdCerrar_Click()
{
    if (m_worker) {
        // Only asks the run to stop. The form keeps its running state and the "Detener" caption
        // until onRunFinished arrives.
        m_run->stop();
        return;
    }
    // Hiding ends exec() without a close event, so the object and its texts stay for the next
    // showing.
    hide();
}

void frmFtp::reject()
{
    // Escape never stops a run by accident; only the button does.
    if (m_worker) {
        return;
    }
    cmdCerrar_Click();
}

// "No" is the default button, so pressing Enter without reading deletes nothing.
bool frmFtp::askDeleteAll(QWidget* parent, int photos)
{
    const QString text =
        photos == 1 ? QStringLiteral("El equipo no tiene fotos; ¿borrar la foto del sitio web?")
                    : QStringLiteral("El equipo no tiene fotos; ¿borrar las %1 fotos del sitio web?").arg(photos);
    return QMessageBox::question(
               parent, QStringLiteral("Conexión Web"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

bool frmFtp::askCreateFolder(QWidget* parent, const QString& missing, const QString& create)
{
    // The two names differ when the folder offered is not the one asked for, and the question then
    // shows both. Passing them in one arg() call keeps a "%2" inside a folder name from being
    // taken for a placeholder.
    const QString text =
        missing == create
            ? QStringLiteral("La carpeta «%1» no existe en el servidor.\n\n¿Crearla ahora?").arg(missing)
            : QStringLiteral("La carpeta «%1» no existe en el servidor.\n\n¿Crear «%2» en la carpeta del usuario y "
                             "publicar allí?")
                  .arg(missing, create);
    return QMessageBox::question(
               parent, QStringLiteral("Conexión Web"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

bool frmFtp::askReplaceForeign(QWidget* parent, const QStringList& remoteFiles)
{
    // Keeps the box from outgrowing the screen: of 11 files the first 8 are listed, followed by "…
    // y 3 más".
    constexpr qsizetype Shown = 8;
    QString list = remoteFiles.mid(0, Shown).join(u'\n');
    if (remoteFiles.size() > Shown) {
        list += QStringLiteral("\n… y %1 más").arg(remoteFiles.size() - Shown);
    }
    QMessageBox box(QMessageBox::Question,
                    QStringLiteral("Conexión Web"),
                    QStringLiteral("El servidor ya tiene archivos que no puso este programa y que el sitio web "
                                   "reemplazaría:\n\n%1\n\n¿Reemplazarlos por los del sitio web?")
                        .arg(list),
                    QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setObjectName(QStringLiteral("msgArchivosAjenos"));
    box.setDefaultButton(QMessageBox::No);
    box.setInformativeText(QStringLiteral("Si responde No, se conservan y el resto del sitio se publica igual."));
    return box.exec() == QMessageBox::Yes;
}

bool frmFtp::askHostKey(QWidget* parent, const QString& host, const QString& keyType, const QString& fingerprint)
{
    const QString text =
        QStringLiteral("Este equipo no conoce el servidor SFTP %1.\n\nClave %2, huella:\n%3\n\n"
                       "Compruebe la huella con su proveedor antes de aceptarla. ¿Confiar en este servidor "
                       "y recordar su clave?")
            .arg(host, keyType, fingerprint);
    // "No" is the default, so trusting an unknown key takes a deliberate answer.
    return QMessageBox::question(
               parent, QStringLiteral("Conexión Web"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// The consent is the tick, not the button: the box has only OK, and closing it with the tick
// untouched keeps the stored key and returns false.
bool frmFtp::askHostKeyChange(QWidget* parent,
                              const QString& host,
                              const QString& keyType,
                              const QString& storedFingerprint,
                              const QString& newFingerprint)
{
    QMessageBox box(QMessageBox::Warning,
                    QStringLiteral("Conexión Web"),
                    QStringLiteral("¡Atención! La clave del servidor SFTP %1 ha cambiado: otro equipo podría estar "
                                   "haciéndose pasar por el servidor. No se ha conectado.")
                        .arg(host),
                    QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("msgClaveCambiada"));
    box.setInformativeText(QStringLiteral("Clave guardada (%1):\n%2\n\nClave que muestra ahora:\n%3\n\n"
                                          "Compruebe la nueva huella con su proveedor antes de aceptarla.")
                               .arg(keyType, storedFingerprint, newFingerprint));
    // Lets the operator copy the fingerprints to compare them with the provider's.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Needs no parent, as setCheckBox() takes ownership. It lives as long as the message box, so
    // it can still be read after exec().
    auto* replace = new QCheckBox(QStringLiteral("&Reemplazar la clave guardada por la nueva y conectar"));
    replace->setObjectName(QStringLiteral("chkReemplazarClave"));
    replace->setChecked(false);
    box.setCheckBox(replace);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return replace->isChecked();
}

void frmFtp::closeEvent(QCloseEvent* event)
{
    if (m_worker) {
        event->ignore();
        return;
    }
    // QDialog's handler calls reject(), which hides the form through cmdCerrar_Click and so ends
    // exec(). The event stays accepted because the form is no longer visible.
    QDialog::closeEvent(event);
    if (event->isAccepted()) {
        // Unloaded: the next showing makes a new form. Deferred, so exec() can return first.
        deleteLater();
    }
}

void frmFtp::showStatus(const QString& text)
{
    lblStatus->setText(text);
    // A long failure summary may not fit the label's three lines.
    lblStatus->setToolTip(text);
    // The time is that of showing the text on this thread, which can be a little later than when
    // the run sent it.
    txtPasos->appendPlainText(stepLine(QTime::currentTime(), text));
}

QString frmFtp::stepLine(const QTime& at, const QString& text)
{
    // At 9:05:03 and 7 milliseconds the text "Listo" gives "09:05:03.007  Listo". The fields have
    // fixed widths, and steps() relies on that to cut the time off again.
    return at.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") + text;
}

QStringList frmFtp::steps() const
{
    QStringList texts;
    // Skipping empty parts makes an empty list of steps give no texts instead of a single empty
    // one.
    const QStringList lines = txtPasos->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // A line made with an empty text is just the prefix: 12 characters of time and 2 blanks,
        // so the text starts at position 14. Measuring it through stepLine keeps the two methods
        // in step.
        texts.append(line.mid(stepLine(QTime(0, 0), QString()).size()));
    }
    return texts;
}

void frmFtp::showProgress(int done, int total)
{
    // A total of 0 becomes a range of 0 to 1, since 0 to 0 would turn the bar into a moving busy
    // one.
    prgArchivos->setRange(0, std::max(total, 1));
    prgArchivos->setValue(done);
}

void frmFtp::onRunFinished(const PublishOutcome& outcome)
{
    // The worker posted this call as its last act and may still be returning. It has to be over
    // before the thread object and then the run it used are deleted.
    m_worker->wait();
    m_worker.reset();
    m_run.reset();
    m_busy.reset();
    cmdCerrar->SetCaption(QStringLiteral("&Cerrar"));
    if (outcome.connected && !outcome.remoteFolder.isEmpty() && outcome.remoteFolder != m_runSettings.remoteFolder) {
        // Found or made elsewhere (over SFTP, in the login folder): the next run goes straight there.
        m_runSettings.remoteFolder = outcome.remoteFolder;
        // Shown in the box as well, because the next run reads its folder from there.
        txtRuta->setText(outcome.remoteFolder);
    }
    if (outcome.connected) {
        // Taken after the folder has been corrected, and from the settings the run used, so its
        // password is one that worked.
        m_knownLogin = m_runSettings;
    }
    if (outcome.connected && m_settings) {
        // Only settings that reached the server are worth starting from next time.
        m_settings->save(m_runSettings);
    }
    // Last of all, so a listener finds isRunning() false and the settings already handed to the
    // store, and may start another run.
    Q_EMIT runFinished(outcome);
}
