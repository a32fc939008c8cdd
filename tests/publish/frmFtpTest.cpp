/*
 * Drives a real frmFtp window against fake FTP sessions and checks what it shows, stores and
 * sends. makeForm() wires the form to a temporary folder, a shared call log, a recording pause and
 * a settings store that keeps what is saved. A test of a run fills in fields, clicks cmdConnect
 * and turns the event loop with waitUntil() until runFinished has arrived; log and widgets are
 * compared after that. Derived clients hold a login back or ask about a host key from within it.
 * The static question boxes are tested without a run, by a timer that answers them.
 */
#include "frmFtp.h"

#include "FakeFtpClient.h"
#include "TovrinButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// With TESMAR_SCREENSHOT_DIR set, saves the widget there as <name>.png, to be looked at.
void screenshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("TESMAR_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QApplication::processEvents(); // laid out as the operator sees it
        widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }
}

// load() gives back what the constructor got, whatever was saved since; save() only appends. A
// test can so check how often the form saved and what, without one run's save changing the next
// load.
class FixedSettings : public PublishSettingsStore
{
public:
    explicit FixedSettings(PublishSettings s = {})
        : m_settings(std::move(s))
    {}
    PublishSettings load() override { return m_settings; }
    bool save(const PublishSettings& s) override
    {
        saved.push_back(s);
        return true;
    }

    std::vector<PublishSettings> saved;

private:
    PublishSettings m_settings;
};

// Holds a fake session's login until opened.
struct Gate
{
    // The flag changes under the mutex, so a session cannot check it, find it false and then sleep
    // through the notify. Nothing closes the gate again: a pass() after open() returns at once.
    void open()
    {
        {
            std::lock_guard lock(mutex);
            isOpen = true;
        }
        wake.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex);
        // The predicate covers both a gate opened before the wait and a wake-up without cause.
        wake.wait(lock, [this] { return isOpen; });
    }
    std::mutex mutex;
    std::condition_variable wake;
    bool isOpen = false;
};

// Blocks the login, and with it the run, until the test opens the gate. The fake's own login comes
// after the gate, so its log entry appears only then. The shared pointer keeps the gate alive for
// as long as the client has it.
class GatedClient : public FakeFtpClient
{
public:
    GatedClient(std::shared_ptr<FakeFtpLog> log, std::shared_ptr<Gate> gate)
        : FakeFtpClient(std::move(log))
        , m_gate(std::move(gate))
    {}
    FtpStatus openFtpConnection(const FtpAccount& account) override
    {
        m_gate->pass();
        return FakeFtpClient::openFtpConnection(account);
    }

private:
    std::shared_ptr<Gate> m_gate;
};

// Turns the event loop while waiting, since a run reports to the form through it and a plain sleep
// would keep runFinished from arriving. The condition is checked once more after the deadline, so
// one that came true in the last round still counts.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// Finds a descendant by object name and type, so a test depends on both. EXPECT_NE and not
// ASSERT_NE, as the ASSERT macros return without a value and cannot stand in a function that
// returns one; a wrong name is reported with that name.
template <typename T> T* child(QWidget* form, const char* name)
{
    T* found = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// GoogleTest builds a fresh fixture for each test, so folder and log start out empty there. Forms
// made within one test share the log and the pause, which is why some tests clear them between
// runs.
class frmFtpTest : public ::testing::Test
{
protected:
    // The caller owns the form. Without a factory the sessions are fakes that write to log.
    // settingsStore is replaced at each call and so belongs to the form made last; check it before
    // making another.
    frmFtp* makeForm(PublishSettings settings = {}, FtpClientFactory factory = {})
    {
        if (!factory) {
            factory = fakeFactory(log);
        }
        settingsStore = std::make_shared<FixedSettings>(settings);
        return new frmFtp(folder.path(), nullptr, std::move(factory), pause, settingsStore);
    }

    QTemporaryDir folder;
    std::shared_ptr<FakeFtpLog> log = std::make_shared<FakeFtpLog>();
    std::shared_ptr<RecordingPause> pause = std::make_shared<RecordingPause>();
    std::shared_ptr<FixedSettings> settingsStore;
};

TEST_F(frmFtpTest, ShowsTheInitialTextsAndCaptions)
{
    PublishSettings installed;
    // Only server and password are set; the user "tesmarcar" and the path "/torvane" expected
    // below are defaults.
    installed.server = QStringLiteral("ftp.concesionario.es");
    installed.password = QStringLiteral("secreta");
    std::unique_ptr<frmFtp> form(makeForm(installed));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Conexión Web"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "txtFtp")->text(), QStringLiteral("ftp.concesionario.es"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "txtUsuario")->text(), QStringLiteral("tesmarcar"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "txtContrasena")->text(), QStringLiteral("secreta"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "txtRuta")->text(), QStringLiteral("/torvane"));
    EXPECT_EQ(child<QLabel>(form.get(), "lblStatus")->text(), QStringLiteral("No iniciado..."));
    EXPECT_EQ(child<QLabel>(form.get(), "lblFtp")->text(), QStringLiteral("Servidor"));
    EXPECT_EQ(child<QLabel>(form.get(), "lblUsuario")->text(), QStringLiteral("Usuario"));
    EXPECT_EQ(child<QLabel>(form.get(), "lblContrasena")->text(), QStringLiteral("Contraseña"));
    EXPECT_EQ(child<QLabel>(form.get(), "lblRuta")->text(), QStringLiteral("Ruta"));
    EXPECT_EQ(child<QAbstractButton>(form.get(), "cmdConnect")->text(), QStringLiteral("Iniciar transferencia"));
    EXPECT_EQ(child<QAbstractButton>(form.get(), "cmdCerrar")->text(), QStringLiteral("&Cerrar"));
    // Left, top, width and height in pixels: the field starts at x 128 and is 137 wide. Moving a
    // control in the form means changing these numbers too.
    EXPECT_EQ(child<QLineEdit>(form.get(), "txtFtp")->geometry(), QRect(128, 24, 137, 25));
    EXPECT_EQ(child<QAbstractButton>(form.get(), "cmdCerrar")->geometry(), QRect(160, 176, 127, 25));
    for (const char* name : {"cmdConnect", "cmdCerrar"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(child<TovrinButton>(form.get(), name)->ButtonStyle(), 3);
    }
    EXPECT_TRUE(child<QLabel>(form.get(), "lblStatus")->font().bold());
    EXPECT_TRUE(child<QLabel>(form.get(), "lblStatus")->wordWrap());

    std::unique_ptr<frmFtp> blank(makeForm());
    EXPECT_EQ(child<QLineEdit>(blank.get(), "txtFtp")->text(), QString());
    EXPECT_EQ(child<QLineEdit>(blank.get(), "txtContrasena")->text(), QString());
}

TEST_F(frmFtpTest, PasswordShowsOnlyDashes)
{
    std::unique_ptr<frmFtp> form(makeForm());
    auto* password = child<QLineEdit>(form.get(), "txtContrasena");
    password->setText(QStringLiteral("clave9"));
    // displayText() is what the operator sees, one dash for each of the six characters, while
    // text() must still give the password itself.
    EXPECT_EQ(password->displayText(), QStringLiteral("------"));
    EXPECT_EQ(password->text(), QStringLiteral("clave9"));
}

TEST_F(frmFtpTest, CerrarHidesAndKeepsTheTextsWhileTheCloseButtonUnloads)
{
    // Nothing else owns the form. The QPointer turns null once it is deleted, which tells hiding
    // from unloading.
    QPointer<frmFtp> form = makeForm();
    // "&Cerrar" during a modal showing: exec() returns and the form lives on.
    QTimer::singleShot(0, form, [&form] {
        child<QLineEdit>(form, "txtFtp")->setText(QStringLiteral("otro.servidor"));
        child<QAbstractButton>(form, "cmdCerrar")->click();
    });
    // exec() blocks, so the click is queued beforehand and runs inside its event loop.
    form->exec();
    // Carries out a pending deleteLater() now. Without this the form would still be there whether
    // or not it had been told to go, and the check below would prove nothing.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(form.isNull());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(child<QLineEdit>(form, "txtFtp")->text(), QStringLiteral("otro.servidor"));

    // Escape also only hides.
    QTimer::singleShot(0, form, [&form] { form->reject(); });
    form->exec();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(form.isNull());

    // The title bar's close button: exec() returns, then the form is gone.
    QTimer::singleShot(0, form, [&form] { form->close(); });
    form->exec();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST_F(frmFtpTest, RunShowsItsStatusesAndRestoresThePointer)
{
    // One data file and one photo, both empty, make the two files the progress bar must count
    // below.
    QDir(folder.path()).mkpath(QStringLiteral("jpg"));
    QFile(folder.filePath(QStringLiteral("tesmar.xml"))).open(QIODevice::WriteOnly);
    QFile(folder.filePath(QStringLiteral("jpg/a.jpg"))).open(QIODevice::WriteOnly);
    std::unique_ptr<frmFtp> form(makeForm());
    std::optional<PublishOutcome> outcome;
    QObject::connect(form.get(), &frmFtp::runFinished, [&outcome](const PublishOutcome& o) { outcome = o; });
    QStringList shown;
    auto* status = child<QLabel>(form.get(), "lblStatus");
    pause->onWait = [&shown, status](int) { shown.append(status->text()); };

    child<QLineEdit>(form.get(), "txtFtp")->setText(QStringLiteral("ftp.x.es"));
    child<QAbstractButton>(form.get(), "cmdConnect")->click();
    ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->result, PublishOutcome::Result::Finished);
    EXPECT_FALSE(form->isRunning());
    EXPECT_EQ(status->text(), QStringLiteral("Finalizado."));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(child<QProgressBar>(form.get(), "prgArchivos")->value(), 2);
    EXPECT_EQ(child<QProgressBar>(form.get(), "prgArchivos")->maximum(), 2);
    EXPECT_EQ(log->calls.first(), QStringLiteral("open ftp.x.es tesmarcar tls=0"));
}

// Every status of a run goes into the list of steps, in order and with its time; a run of changes
// does not wait after each, the full run still does.
TEST_F(frmFtpTest, StepsListEveryStatusAndOnlyTheFullRunWaits)
{
    QDir(folder.path()).mkpath(QStringLiteral("jpg"));
    QFile(folder.filePath(QStringLiteral("tesmar.xml"))).open(QIODevice::WriteOnly);
    QFile(folder.filePath(QStringLiteral("jpg/a.jpg"))).open(QIODevice::WriteOnly);
    // A photo the server has and the computer lacks; it adds two steps, its name and then its path
    // below /torvane/img.
    log->remoteNames = {QStringLiteral("viejo.jpg")};
    std::unique_ptr<frmFtp> form(makeForm());
    auto* steps = child<QPlainTextEdit>(form.get(), "txtPasos");
    EXPECT_TRUE(steps->isReadOnly());
    EXPECT_TRUE(steps->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    const QStringList opening{QStringLiteral("Buscando el Servidor..."),
                              QStringLiteral("Conectando al Servidor..."),
                              QStringLiteral("Conectado"),
                              QStringLiteral("Buscando Archivo de Fotos...")};
    // Both kinds of run make nine steps, four opening and five more. They differ in order: a run
    // of changes sends photos and XML before it deals with the old photo, the full run deals with
    // the old photo first and sends the XML before the photos.
    struct Case
    {
        bool onlyChanges;
        QStringList steps;
    };
    const Case cases[] = {
        {true,
         opening + QStringList{QStringLiteral("Subiendo Fotos..."),
                               QStringLiteral("Subiendo XML..."),
                               QStringLiteral("viejo.jpg"),
                               QStringLiteral("/torvane/img/viejo.jpg"),
                               QStringLiteral("Finalizado.")}},
        {false,
         opening + QStringList{QStringLiteral("viejo.jpg"),
                               QStringLiteral("/torvane/img/viejo.jpg"),
                               QStringLiteral("Subiendo XML..."),
                               QStringLiteral("Subiendo Fotos..."),
                               QStringLiteral("Finalizado.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onlyChanges);
        // The pause is shared by both runs, so the waits of the first must not count towards the
        // second.
        pause->waits.clear();
        child<QCheckBox>(form.get(), "chkSoloCambios")->setChecked(c.onlyChanges);
        std::optional<PublishOutcome> outcome;
        const auto connection = QObject::connect(
            form.get(), &frmFtp::runFinished, [&outcome](const PublishOutcome& o) { outcome = o; });
        child<QAbstractButton>(form.get(), "cmdConnect")->click();
        ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
        // The form outlives this round but outcome does not; a connection left in place would
        // write to a dead variable in the next run.
        QObject::disconnect(connection);
        EXPECT_EQ(form->steps(), c.steps);
        EXPECT_EQ(child<QLabel>(form.get(), "lblStatus")->text(), QStringLiteral("Finalizado."));
        EXPECT_EQ(pause->waits.size(), c.onlyChanges ? 0U : c.steps.size());
        const QStringList lines = steps->toPlainText().split(u'\n');
        // Still nine lines after the second run, not eighteen: a new run starts the list afresh.
        ASSERT_EQ(lines.size(), c.steps.size());
        // Matches a line such as "09:05:07.123  Conectado": time to the millisecond, two spaces,
        // then the text.
        static const QRegularExpression timed(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  \\S"));
        EXPECT_TRUE(timed.match(lines.first()).hasMatch()) << lines.first().toStdString();
    }
}

// What a run that logged in used is stored for the next time; a refused login stores nothing.
TEST_F(frmFtpTest, SettingsOfARunThatConnectedAreStored)
{
    PublishSettings installed;
    installed.onlyChanges = false;
    installed.rememberPassword = true;
    installed.certificateFile = QStringLiteral("/etc/propio.pem");
    std::unique_ptr<frmFtp> form(makeForm(installed));
    EXPECT_FALSE(child<QCheckBox>(form.get(), "chkSoloCambios")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(form.get(), "chkRecordar")->isChecked());
    EXPECT_EQ(child<QLineEdit>(form.get(), "txtCertificado")->text(), installed.certificateFile);
    std::optional<PublishOutcome> outcome;
    QObject::connect(form.get(), &frmFtp::runFinished, [&outcome](const PublishOutcome& o) { outcome = o; });

    // failAt numbers the calls in the log from 1, and 0 switches it off; the login comes first in
    // a run.
    log->failAt = 1; // the login
    child<QLineEdit>(form.get(), "txtFtp")->setText(QStringLiteral("ftp.x.es"));
    child<QAbstractButton>(form.get(), "cmdConnect")->click();
    ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->result, PublishOutcome::Result::ConnectFailed);
    EXPECT_TRUE(settingsStore->saved.empty());

    log->failAt = 0;
    outcome.reset();
    // The fields changed here get values other than those they began with, so a store of the old
    // settings, and not of what the run used, would show. The user is left alone and must be saved
    // all the same.
    child<QLineEdit>(form.get(), "txtContrasena")->setText(QStringLiteral("Cl@ve,2024"));
    child<QLineEdit>(form.get(), "txtRuta")->setText(QStringLiteral("/web"));
    child<QCheckBox>(form.get(), "chkSoloCambios")->setChecked(true);
    child<QCheckBox>(form.get(), "chkRecordar")->setChecked(false);
    child<QLineEdit>(form.get(), "txtCertificado")->setText(QString());
    child<QAbstractButton>(form.get(), "cmdConnect")->click();
    ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
    ASSERT_EQ(settingsStore->saved.size(), 1u);
    const PublishSettings& saved = settingsStore->saved.front();
    EXPECT_EQ(saved.server, QStringLiteral("ftp.x.es"));
    EXPECT_EQ(saved.user, QStringLiteral("tesmarcar"));
    EXPECT_EQ(saved.password, QStringLiteral("Cl@ve,2024"));
    EXPECT_EQ(saved.remoteFolder, QStringLiteral("/web"));
    EXPECT_TRUE(saved.onlyChanges);
    EXPECT_FALSE(saved.rememberPassword);
    EXPECT_EQ(saved.certificateFile, QString());
}

// "Publicar el sitio web": ticked once the dealer has a name until the operator chooses, then as chosen and
// stored; when ticked the run builds the site as it starts and sends it, when not it builds and sends none.
TEST_F(frmFtpTest, PublicarElSitioWebBuildsAndSendsTheSiteOnlyWhenTicked)
{
    QDir(folder.path()).mkpath(QStringLiteral("sitio/vehiculo"));
    QFile(folder.filePath(QStringLiteral("tesmar.xml"))).open(QIODevice::WriteOnly);
    for (const char* page : {"index.html", "vehiculo/uno.html"}) {
        QFile(folder.filePath(QStringLiteral("sitio/") + QString::fromLatin1(page))).open(QIODevice::WriteOnly);
    }
    int builds = 0;
    // The form calls this when a run starts. It captures locals by reference, so it must not
    // outlive this test. builds counts the calls.
    const frmFtp::SiteSource source = [&] {
        ++builds;
        SiteUpload site;
        site.folder = folder.filePath(QStringLiteral("sitio"));
        // index.html stands first in files but is also listed in indexes, which makes the run send
        // it after the other page.
        site.files = {{QStringLiteral("index.html"), 0, QByteArray(64, 'a')},
                      {QStringLiteral("vehiculo/uno.html"), 0, QByteArray(64, 'b')}};
        site.indexes = {QStringLiteral("index.html")};
        return site;
    };
    struct Case
    {
        const char* name;
        std::optional<bool> stored;
        bool dealerNamed;
        bool ticked;
    };
    // stored is the choice kept in the settings, and nullopt means none was made. Then the
    // dealer's name decides; a stored choice wins over it, as the last two rows show with the name
    // set against it.
    const Case cases[] = {
        {"no choice, no name", std::nullopt, false, false},
        {"no choice, named", std::nullopt, true, true},
        {"chose off", false, true, false},
        {"chose on", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PublishSettings stored;
        stored.publishSite = c.stored;
        std::unique_ptr<frmFtp> form(makeForm(stored));
        auto* box = child<QCheckBox>(form.get(), "chkSitio");
        EXPECT_FALSE(box->isEnabled()); // nothing to build it with yet
        form->setSite(source, c.dealerNamed);
        EXPECT_TRUE(box->isEnabled());
        EXPECT_EQ(box->isChecked(), c.ticked);
        EXPECT_EQ(box->text(), QStringLiteral("Publicar el sitio &web"));
    }

    // Ticking it is a choice: stored after the run, which built the site and sent its pages, index.html last.
    std::unique_ptr<frmFtp> form(makeForm());
    form->setSite(source, false);
    auto* box = child<QCheckBox>(form.get(), "chkSitio");
    // Here the variable holds a whole file name, while screenshot() takes a folder from
    // TESMAR_SCREENSHOT_DIR.
    if (qEnvironmentVariableIsSet("TESMAR_SCREENSHOT")) {
        form->show();
        form->grab().save(qEnvironmentVariable("TESMAR_SCREENSHOT"));
    }
    std::optional<PublishOutcome> outcome;
    QObject::connect(form.get(), &frmFtp::runFinished, [&outcome](const PublishOutcome& o) { outcome = o; });
    box->click(); // as the operator does: clicked, not only toggled
    ASSERT_TRUE(box->isChecked());
    child<QLineEdit>(form.get(), "txtFtp")->setText(QStringLiteral("ftp.x.es"));
    child<QAbstractButton>(form.get(), "cmdConnect")->click();
    ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->result, PublishOutcome::Result::Finished) << outcome->firstError.toStdString();
    // Neither setSite() nor ticking the box built the site; the run did, once.
    EXPECT_EQ(builds, 1);
    // Keeps the uploads of pages and leaves out tesmar.xml, whose place in the order is not
    // compared here.
    const QStringList sitePuts = log->calls.filter(QRegularExpression(QStringLiteral("^put .*\\.html")));
    ASSERT_EQ(sitePuts.size(), 2) << log->calls.join(u'\n').toStdString();
    EXPECT_TRUE(sitePuts[0].startsWith(QStringLiteral("put /torvane/vehiculo/uno.html")));
    EXPECT_TRUE(sitePuts[1].startsWith(QStringLiteral("put /torvane/index.html")));
    ASSERT_EQ(settingsStore->saved.size(), 1u);
    EXPECT_EQ(settingsStore->saved.front().publishSite, std::optional<bool>(true));

    // Unticked: nothing of the site is built or sent, and that choice is stored.
    box->click(); // as the operator does: clicked, not only toggled
    ASSERT_FALSE(box->isChecked());
    // Same form, second run: with the log emptied, a page found in it must come from this run.
    // builds is not reset and so has to stay at 1.
    log->calls.clear();
    outcome.reset();
    child<QAbstractButton>(form.get(), "cmdConnect")->click();
    ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(log->calls.filter(QStringLiteral(".html")).isEmpty()) << log->calls.join(u'\n').toStdString();
    EXPECT_EQ(settingsStore->saved.back().publishSite, std::optional<bool>(false));
}

// Server, user and password that reached the server before (stored, or of an earlier run of the
// window) let a run open its connections at once; anything else typed does not.
TEST_F(frmFtpTest, ALoginThatWorkedBeforeIsKnownToTheRun)
{
    PublishSettings installed;
    installed.server = QStringLiteral("ftp.x.es");
    installed.password = QStringLiteral("clave");
    std::unique_ptr<frmFtp> form(makeForm(installed));
    std::optional<PublishOutcome> outcome;
    QObject::connect(form.get(), &frmFtp::runFinished, [&outcome](const PublishOutcome& o) { outcome = o; });
    // One run with the given password; returns what that run was told about its login, the newest
    // entry of knownLogins.
    const auto run = [&](const QString& password) {
        outcome.reset();
        child<QLineEdit>(form.get(), "txtContrasena")->setText(password);
        child<QAbstractButton>(form.get(), "cmdConnect")->click();
        EXPECT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
        return log->knownLogins.back();
    };
    EXPECT_TRUE(run(QStringLiteral("clave")));
    // Calls are numbered on through the whole test, as the log is not cleared: after 7 calls
    // failAt becomes 8, the next run's login. It hits that one call; later logins get through.
    log->failAt = static_cast<int>(log->calls.size()) + 1; // this login is refused
    EXPECT_FALSE(run(QStringLiteral("otra")));
    EXPECT_FALSE(run(QStringLiteral("otra"))); // refused before: still not known
    EXPECT_FALSE(run(QStringLiteral("nueva")));
    EXPECT_TRUE(run(QStringLiteral("nueva"))); // that one got in
    // Same user and password but another server: the three count together.
    child<QLineEdit>(form.get(), "txtFtp")->setText(QStringLiteral("ftp.otro.es"));
    EXPECT_FALSE(run(QStringLiteral("nueva")));
}

TEST_F(frmFtpTest, ProtocolComesFromTheChoiceOrTheServerTextAndIsStored)
{
    PublishSettings installed;
    installed.sftp = true;
    std::unique_ptr<frmFtp> form(makeForm(installed));
    auto* protocol = child<QComboBox>(form.get(), "cboProtocolo");
    auto* server = child<QLineEdit>(form.get(), "txtFtp");
    EXPECT_EQ(protocol->currentText(), QStringLiteral("SFTP"));
    auto* certificate = child<QLineEdit>(form.get(), "txtCertificado");
    // The certificate field is disabled while SFTP is chosen; it comes back below when the choice
    // changes to FTP.
    EXPECT_FALSE(certificate->isEnabled());
    std::optional<PublishOutcome> outcome;
    QObject::connect(form.get(), &frmFtp::runFinished, [&outcome](const PublishOutcome& o) { outcome = o; });
    // choice is an index into cboProtocolo, 0 for FTP; -1 leaves it as it stands, so that the
    // stored protocol or the server text decides. value(0) gives an empty string instead of
    // failing when the run made no call.
    const auto runWith = [&](const QString& serverText, int choice) {
        log->calls.clear();
        outcome.reset();
        server->setText(serverText);
        if (choice >= 0) {
            protocol->setCurrentIndex(choice);
        }
        child<QAbstractButton>(form.get(), "cmdConnect")->click();
        EXPECT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
        return log->calls.value(0);
    };
    EXPECT_EQ(runWith(QStringLiteral("web.x.es"), -1), QStringLiteral("open web.x.es tesmarcar tls=0 sftp"));
    EXPECT_TRUE(settingsStore->saved.back().sftp);
    EXPECT_EQ(runWith(QStringLiteral("web.x.es"), 0), QStringLiteral("open web.x.es tesmarcar tls=0"));
    EXPECT_FALSE(settingsStore->saved.back().sftp);
    EXPECT_TRUE(certificate->isEnabled());
    // Typing the scheme switches the choice, whatever it was.
    EXPECT_EQ(runWith(QStringLiteral("SFTP://web.x.es:2222"), -1),
              QStringLiteral("open SFTP://web.x.es:2222 tesmarcar tls=0 sftp"));
    // The combo stood on FTP after the previous run, and the upper-case scheme alone moved it. The
    // session gets the text as typed, scheme and port included.
    EXPECT_EQ(protocol->currentText(), QStringLiteral("SFTP"));
    EXPECT_TRUE(settingsStore->saved.back().sftp);
}

TEST_F(frmFtpTest, DuringARunClicksHidingAndClosingAreIgnored)
{
    auto gate = std::make_shared<Gate>();
    // Atomic, since the factory may be called in the run's thread while waitUntil() reads the
    // count here.
    std::atomic<int> sessions = 0;
    FtpClientFactory gated = [this, gate, &sessions](const std::atomic<bool>&) -> std::unique_ptr<FtpClient> {
        ++sessions;
        return std::make_unique<GatedClient>(log, gate);
    };
    QPointer<frmFtp> form = makeForm({}, gated);
    form->show();
    bool finished = false;
    QObject::connect(form, &frmFtp::runFinished, [&finished](const PublishOutcome&) { finished = true; });

    child<QAbstractButton>(form, "cmdConnect")->click();
    // The session is being made and its login cannot get past the gate, so the run is still under
    // way for the checks that follow.
    ASSERT_TRUE(waitUntil([&sessions] { return sessions == 1; }));
    EXPECT_TRUE(form->isRunning());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // Three attempts that must have no effect: a second start, hiding as Escape does, and closing,
    // which reports false when refused.
    child<QAbstractButton>(form, "cmdConnect")->click();
    form->reject();
    EXPECT_FALSE(form->close());
    // Would delete the form now if close() had scheduled it in spite of the refusal.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());

    gate->open();
    ASSERT_TRUE(waitUntil([&finished] { return finished; }));
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(log->calls.filter(QStringLiteral("open")).size(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Once ended, the form closes again.
    EXPECT_TRUE(form->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

// During a run the second button reads "Detener" and stops the run; then it closes again.
TEST_F(frmFtpTest, DetenerStopsARun)
{
    auto gate = std::make_shared<Gate>();
    FtpClientFactory gated = [this, gate](const std::atomic<bool>&) -> std::unique_ptr<FtpClient> {
        return std::make_unique<GatedClient>(log, gate);
    };
    std::unique_ptr<frmFtp> form(makeForm({}, gated));
    std::optional<PublishOutcome> outcome;
    QObject::connect(form.get(), &frmFtp::runFinished, [&outcome](const PublishOutcome& o) { outcome = o; });
    auto* cerrar = child<QAbstractButton>(form.get(), "cmdCerrar");
    child<QAbstractButton>(form.get(), "cmdConnect")->click();
    EXPECT_EQ(cerrar->text(), QStringLiteral("&Detener"));
    // The stop comes while the login is still held back; opening the gate first could let the run
    // finish before it. The login must then be let through, as the run cannot end until it
    // returns.
    cerrar->click();
    gate->open();
    ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->result, PublishOutcome::Result::Stopped);
    EXPECT_EQ(child<QLabel>(form.get(), "lblStatus")->text(), QStringLiteral("Detenido."));
    // The login was let through, but the run noticed the stop before sending anything.
    EXPECT_TRUE(log->calls.filter(QStringLiteral("put")).isEmpty());
    EXPECT_EQ(cerrar->text(), QStringLiteral("&Cerrar"));
}

// With no photo on the computer the operator is asked before the web site loses its photos.
TEST_F(frmFtpTest, AsksBeforeEmptyingTheWebSite)
{
    // An XML but no jpg folder, so no local photo matches the two remote ones.
    QFile(folder.filePath(QStringLiteral("tesmar.xml"))).open(QIODevice::WriteOnly);
    log->remoteNames = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        log->calls.clear();
        std::unique_ptr<frmFtp> form(makeForm());
        std::vector<int> asked;
        // Answers at once and records the count, so the run does not wait for anyone to click a
        // box.
        form->setDeleteAllAsker([&asked, answer](QWidget*, int photos) {
            asked.push_back(photos);
            return answer;
        });
        std::optional<PublishOutcome> outcome;
        QObject::connect(form.get(), &frmFtp::runFinished, [&outcome](const PublishOutcome& o) { outcome = o; });
        child<QAbstractButton>(form.get(), "cmdConnect")->click();
        ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
        // One question that counts two photos: the braces make a list with the single element 2,
        // not two elements.
        EXPECT_EQ(asked, std::vector<int>{2});
        EXPECT_EQ(log->calls.filter(QStringLiteral("delete /torvane/img/")).size(), answer ? 2 : 0);
    }
}

// A session's question about an unknown host key reaches the operator with the fingerprint, and the
// answer goes back to the session.
class HostKeyClient : public FakeFtpClient
{
public:
    using FakeFtpClient::FakeFtpClient;
    // The question is asked before the fake's own login, so a refusal never reaches that login.
    // Without a callback the key counts as refused too.
    FtpStatus openFtpConnection(const FtpAccount& account) override
    {
        if (!account.confirmHostKey || !account.confirmHostKey(QStringLiteral("[sftp.example]:2222"),
                                                               QStringLiteral("ED25519"),
                                                               QStringLiteral("SHA256:abc"))) {
            return FtpStatus::failure(FtpError::SshHostKeyRefused);
        }
        return FakeFtpClient::openFtpConnection(account);
    }
};

TEST_F(frmFtpTest, UnknownHostKeyIsTrustedOnlyWhenTheOperatorSaysSo)
{
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        std::unique_ptr<frmFtp> form(makeForm({}, [this](const std::atomic<bool>&) -> std::unique_ptr<FtpClient> {
            return std::make_unique<HostKeyClient>(log);
        }));
        QStringList asked;
        form->setHostKeyAsker(
            [&asked, answer](QWidget*, const QString& host, const QString& type, const QString& fingerprint) {
                asked << host + u' ' + type + u' ' + fingerprint;
                return answer;
            });
        std::optional<PublishOutcome> outcome;
        QObject::connect(form.get(), &frmFtp::runFinished, [&outcome](const PublishOutcome& o) { outcome = o; });
        child<QAbstractButton>(form.get(), "cmdConnect")->click();
        ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
        // One element: the question comes once in the run, with host, type and fingerprint in that
        // order.
        EXPECT_EQ(asked, QStringList{QStringLiteral("[sftp.example]:2222 ED25519 SHA256:abc")});
        EXPECT_EQ(outcome->connected, answer);
        if (!answer) {
            EXPECT_TRUE(child<QLabel>(form.get(), "lblStatus")->text().contains(QStringLiteral("No se ha aceptado")));
        }
    }
}

// The changed-key box shows both fingerprints and replaces the key only once its box is ticked.
TEST_F(frmFtpTest, ChangedHostKeyBoxNeedsTheReplaceBoxTicked)
{
    for (const bool tick : {false, true}) {
        SCOPED_TRACE(tick);
        QString shown;
        bool unticked = false;
        // askHostKeyChange() does not return until the box closes, so the answer is queued first
        // and runs in the box's own event loop, where activeModalWidget() finds it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text() + u'\n' + box->informativeText();
            // Read before the tick below, or the round with tick would hide a box that starts out
            // ticked.
            unticked = box->checkBox() && !box->checkBox()->isChecked();
            screenshot(box, QStringLiteral("clave-cambiada"));
            if (tick) {
                box->checkBox()->setChecked(true);
            }
            // OK is pressed in both rounds; what differs is the tick, and that alone must decide
            // the answer.
            box->button(QMessageBox::Ok)->click();
        });
        const bool replaced = frmFtp::askHostKeyChange(
            nullptr, QStringLiteral("[sftp.x.es]:2222"), QStringLiteral("ED25519"), QStringLiteral("SHA256:vieja"),
            QStringLiteral("SHA256:nueva"));
        EXPECT_EQ(replaced, tick);
        EXPECT_TRUE(unticked);
        EXPECT_TRUE(shown.contains(QStringLiteral("[sftp.x.es]:2222")));
        EXPECT_TRUE(shown.contains(QStringLiteral("SHA256:vieja")));
        EXPECT_TRUE(shown.contains(QStringLiteral("SHA256:nueva")));
    }
}

// The question about a missing remote folder names it, and the folder it would create where
// that is another, and offers to create it by default.
TEST_F(frmFtpTest, MissingFolderQuestionNamesTheFolderAndOffersToCreateIt)
{
    struct Case
    {
        QString missing;
        QString create;
        bool answer;
        QString says;
    };
    // In the first case the folder to create is the missing one, and the question names it. In the
    // second "/torvane" is missing but "torvane", relative to the user's folder, would be made,
    // and the text must say so.
    for (const Case& c : {Case{QStringLiteral("/noexiste"), QStringLiteral("/noexiste"), true,
                               QStringLiteral("La carpeta «/noexiste» no existe en el servidor.\n\n¿Crearla ahora?")},
                          Case{QStringLiteral("/torvane"), QStringLiteral("torvane"), false,
                               QStringLiteral("¿Crear «torvane» en la carpeta del usuario y publicar allí?")}}) {
        SCOPED_TRACE(c.create.toStdString());
        QString shown;
        bool yesByDefault = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            // Translates the default button back to its standard role, so the check does not
            // depend on its caption or language.
            yesByDefault = box->standardButton(box->defaultButton()) == QMessageBox::Yes;
            // section() keeps what follows the last slash, noexiste or torvane, as a slash would
            // name a folder in the file's path.
            screenshot(box, QStringLiteral("crear-carpeta-") + c.create.section(u'/', -1));
            box->button(c.answer ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(frmFtp::askCreateFolder(nullptr, c.missing, c.create), c.answer);
        EXPECT_TRUE(shown.contains(c.says)) << shown.toStdString();
        EXPECT_TRUE(yesByDefault);
    }
}

// The question before the site replaces files of others lists them (a long list cut short) and says no unless
// the operator says yes.
TEST_F(frmFtpTest, ReplacingFilesOfOthersIsAskedWithTheirNamesAndNoByDefault)
{
    // Eleven names, as the box lists eight: the text must go from pagina-8 straight to "y 3 más",
    // 11 - 8 = 3, and pagina-9 must not appear.
    QStringList many;
    for (int i = 1; i <= 11; ++i) {
        many.append(QStringLiteral("/torvane/pagina-%1.html").arg(i));
    }
    for (const bool answer : {false, true}) {
        QString shown;
        bool noByDefault = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            // Unlike the missing-folder question, the default here is No, since yes replaces files
            // of others.
            noByDefault = box->standardButton(box->defaultButton()) == QMessageBox::No;
            screenshot(box, QStringLiteral("archivos-ajenos"));
            box->button(answer ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(frmFtp::askReplaceForeign(nullptr, many), answer);
        EXPECT_TRUE(shown.contains(QStringLiteral("/torvane/pagina-8.html\n… y 3 más"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("pagina-9.html")));
        EXPECT_TRUE(noByDefault);
    }
}

// The run's question about a changed key reaches the operator and the answer goes back.
class ChangedKeyClient : public FakeFtpClient
{
public:
    using FakeFtpClient::FakeFtpClient;
    // Asks through confirmChangedKey, a callback apart from the one for unknown keys; it gets the
    // stored fingerprint and then the one the server shows. A missing callback or a no ends the
    // login with SshHostKeyChanged before the fake's own login is reached.
    FtpStatus openFtpConnection(const FtpAccount& account) override
    {
        if (!account.confirmChangedKey || !account.confirmChangedKey(QStringLiteral("sftp.x.es"),
                                                                     QStringLiteral("ED25519"),
                                                                     QStringLiteral("SHA256:vieja"),
                                                                     QStringLiteral("SHA256:nueva"))) {
            return FtpStatus::failure(FtpError::SshHostKeyChanged);
        }
        return FakeFtpClient::openFtpConnection(account);
    }
};

TEST_F(frmFtpTest, ChangedHostKeyIsReplacedOnlyWhenTheOperatorSaysSo)
{
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        std::unique_ptr<frmFtp> form(makeForm({}, [this](const std::atomic<bool>&) -> std::unique_ptr<FtpClient> {
            return std::make_unique<ChangedKeyClient>(log);
        }));
        QStringList asked;
        form->setHostKeyChangeAsker([&asked, answer](QWidget*, const QString& host, const QString&,
                                                     const QString& stored, const QString& shown) {
            asked << host + u' ' + stored + u' ' + shown;
            return answer;
        });
        std::optional<PublishOutcome> outcome;
        QObject::connect(form.get(), &frmFtp::runFinished, [&outcome](const PublishOutcome& o) { outcome = o; });
        child<QAbstractButton>(form.get(), "cmdConnect")->click();
        ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
        // The stored fingerprint must come before the new one; swapped, the operator would take
        // one for the other.
        EXPECT_EQ(asked, QStringList{QStringLiteral("sftp.x.es SHA256:vieja SHA256:nueva")});
        EXPECT_EQ(outcome->connected, answer);
    }
}

TEST_F(frmFtpTest, DestroyingTheFormAbandonsARun)
{
    auto gate = std::make_shared<Gate>();
    std::atomic<int> sessions = 0;
    FtpClientFactory gated = [this, gate, &sessions](const std::atomic<bool>&) -> std::unique_ptr<FtpClient> {
        ++sessions;
        return std::make_unique<GatedClient>(log, gate);
    };
    // A plain pointer, because deleting the form in the middle of a run is what is tested.
    auto* form = makeForm({}, gated);
    child<QAbstractButton>(form, "cmdConnect")->click();
    ASSERT_TRUE(waitUntil([&sessions] { return sessions == 1; }));
    // The login in progress ends (as a cancelled call would); the destructor waits for the thread.
    std::thread opener([gate] {
        // The delay gives delete time to reach its wait first. Another thread has to open the
        // gate, as this one is held up in the destructor until the login returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate->open();
    });
    delete form;
    // A std::thread destroyed before it is joined ends the program.
    opener.join();
    // The abandoned run was let past its login but must not have sent a file, and the wait pointer
    // must be gone although the run did not end in the usual way.
    EXPECT_TRUE(log->calls.filter(QStringLiteral("put")).isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
