/*
 * Wires the program's parts together and runs its start. optionsFor turns the command line into
 * options; the constructor fills in each service the caller left unset; lockCatalog decides
 * whether the program may go on with the catalog; Main opens it, fills the main window and shows
 * the splash, whose timer brings the window up. openServer and a restore call Main again to load
 * the new catalog into the same window. Notices raised before the window is visible wait in a
 * queue that tell empties.
 */
#include "Program.h"

#include "CatalogLock.h"
#include "CatalogPaths.h"
#include "CatalogSafety.h"
#include "CatalogSession.h"
#include "CommandLine.h"
#include "DealerData.h"
#include "DataFolder.h"
#include "FormStyle.h"
#include "ParseErrorBox.h"
#include "PictureFileLoader.h"
#include "PictureFolderMemory.h"
#include "settings/QtKeychainKeyring.h"
#include "QtMessageBox.h"
#include "QtServerDialogs.h"
#include "QtServerServices.h"
#include "QtSoundPlayer.h"
#include "RaisedError.h"
#include "SampleCatalog.h"
#include "SaveLeftovers.h"
#include "ServerCommands.h"
#include "ServerStore.h"
#include "SiteKeeper.h"
#include "SpanishQtTexts.h"
#include "VehicleCatalog.h"
#include "frmConcesionario.h"
#include "frmFtp.h"
#include "frmPrincipal.h"
#include "frmRestaurar.h"
#include "frmSplash.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <utility>

namespace {

// The largest picture, in pixels, that the operator may attach when it must be decoded whole (every kind but
// a baseline JPEG, which is read in strips up to its own, larger limit): "fotos/limite_megapixeles" in the
// program's settings file (~/.config/tesmar/tesmar.ini), 250 megapixels when it is missing or not a positive number.
qint64 photoPixelBudget()
{
    const QSettings settings(PictureFolderMemory::defaultSettingsFile(), QSettings::IniFormat);
    bool ok = false;
    const qint64 megapixels = settings.value(QStringLiteral("fotos/limite_megapixeles")).toLongLong(&ok);
    // A value above 10,000 is replaced by the default, not cut down to the limit. A setting of 100
    // gives 100,000,000 pixels; the largest accepted gives 10,000,000,000, which needs the 64-bit
    // type.
    if (!ok || megapixels <= 0 || megapixels > 10'000) {
        return PictureFileLoader::DefaultPixelBudget;
    }
    return megapixels * 1'000'000;
}

} // namespace

Program::Program()
    : Program(Options{})
{}

Program::Options Program::optionsFor(const CommandLine& commandLine)
{
    // The desktop links the windows to the menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.cardenalsoft.tesmar"));
    const QString executableFolder = QCoreApplication::applicationDirPath();
    // The sounds are looked up from the current folder first; a program started from the menu finds them
    // beside itself or in its installed data.
    QtSoundPlayer::setSearchFolders({executableFolder, DataFolder::installedDataFolder(executableFolder)});

    // One DataFolder answers all the questions below, so the catalog folder, the sample and the
    // mode come from the same decision.
    const DataFolder folder = DataFolder::forThisProgram(commandLine.catalogFile());
    Options options;
    options.programFolder = folder.catalogFolder();
    options.catalogServer = commandLine.catalogServer();
    // The server's catalog replaces the local copy at open: a sample there would only mislead.
    options.sampleFolder = options.catalogServer.isEmpty() ? folder.sampleToCopy() : QString();
    // lockCatalog reads this flag: a catalog named by the operator must already exist, while the
    // usual place may still be empty at a first start.
    options.catalogChosen = folder.mode() == DataFolder::Mode::Chosen;
    return options;
}

// Objects made here are owned by members, and the options hold plain pointers to them, so an
// object passed in by the caller is used but not deleted. The callbacks capture this, so the
// Program must stay in place and outlive whatever holds them. The order matters: the message box
// comes first because the error box, the server services and the hooks are built on it.
Program::Program(Options options)
    : m_options(std::move(options))
{
    FormStyle::installFontSubstitutions();
    // The program ends only through the main window's exit; closing the splash must not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (m_options.programFolder.isEmpty()) {
        m_options.programFolder = QCoreApplication::applicationDirPath();
    }
    if (m_options.services.messages == nullptr) {
        m_ownMessages = std::make_unique<QtMessageBox>();
        m_options.services.messages = m_ownMessages.get();
    }
    if (SpanishQtTexts::wantedFor(m_options.services.locale)) {
        m_spanishTexts = std::make_unique<SpanishQtTexts>();
    }
    // The pixel limit is read from the settings once, when the default loader is made; a later
    // change to the file counts from the next start.
    if (!m_options.services.pictureLoader) {
        m_options.services.pictureLoader = std::make_shared<PictureFileLoader>(photoPixelBudget());
    }
    if (!m_options.services.showPublishingForm) {
        m_options.services.showPublishingForm = [this] { showPublishingForm(); };
    }
    m_parseErrors = std::make_unique<ParseErrorBox>(*m_options.services.messages);
    m_session = std::make_unique<CatalogSession>(m_options.programFolder, m_parseErrors.get());
    if (m_options.serverServices == nullptr) {
        m_keyring = std::make_unique<QtKeychainKeyring>(QStringLiteral("tesmar-catalogo"));
        m_ownServerServices = std::make_unique<QtServerServices>(*m_options.services.messages, *m_keyring);
        m_options.serverServices = m_ownServerServices.get();
    }
    if (!m_options.catalogServer.isEmpty()) {
        // An address that does not parse makes no store, and the session goes on without one.
        // Unlike openServer, this path reports nothing and makes no explicit connection.
        if (const std::optional<ServerAddress> address = ServerAddress::parse(m_options.catalogServer)) {
            m_store = std::make_unique<ServerStore>(*address, *m_session, *m_options.serverServices);
            m_session->setStore(m_store.get());
        }
    }

    // The path must be settled before the server commands and the backup setting below are given
    // it.
    if (m_options.settingsFile.isEmpty()) {
        m_options.settingsFile = PictureFolderMemory::defaultSettingsFile();
    }
    if (m_options.serverDialogs == nullptr) {
        m_ownServerDialogs = std::make_unique<QtServerDialogs>();
        m_options.serverDialogs = m_ownServerDialogs.get();
    }
    ServerCommands::Hooks commandsNeed;
    // The window and the store are looked up at each call, not captured now: the window is made
    // later in Main, and openServer can replace the store.
    commandsNeed.window = [this]() -> QWidget* { return m_principal.get(); };
    commandsNeed.store = [this] { return m_store.get(); };
    commandsNeed.catalogFile = [this] { return CatalogPaths::catalogFile(m_options.programFolder); };
    commandsNeed.settle = [this](const QString& title, bool replacing) {
        // Without a window there can be no unsaved edits, so the command may go on.
        return !m_principal || m_principal->settleUnsavedChanges(title, replacing);
    };
    commandsNeed.open = [this](const QString& address, QString& why) { return openServer(address, why); };
    m_serverCommands = std::make_unique<ServerCommands>(std::move(commandsNeed),
                                                        *m_options.services.messages,
                                                        *m_options.serverDialogs,
                                                        *m_options.serverServices,
                                                        m_options.settingsFile);
    // These defaults must be in place before Main runs, because the main window is built from
    // m_options.services. A function that the caller supplied is kept.
    if (!m_options.services.openServerCatalog) {
        m_options.services.openServerCatalog = [this] { m_serverCommands->openServerCatalog(); };
    }
    if (!m_options.services.uploadCatalog) {
        m_options.services.uploadCatalog = [this] { m_serverCommands->uploadCatalog(); };
    }
    if (!m_options.services.saveServerCopy) {
        m_options.services.saveServerCopy = [this] { m_serverCommands->saveCopy(); };
    }
    if (!m_options.services.restoreBackup) {
        m_options.services.restoreBackup = [this] { showRestoreDialog(); };
    }
    MessageBox& messages = *m_options.services.messages;
    CatalogSafety::Hooks hooks;
    // Capturing the reference binds the hook to the message box itself, not to the local name, so
    // the hook still works after the constructor has returned.
    hooks.confirmOverwrite = [&messages](const QString& catalogPath) {
        const QString text =
            QStringLiteral("El archivo %1 cambió en el disco desde que se abrió o se guardó por última vez (otro "
                           "programa, una restauración o una carpeta sincronizada).\n\n¿Sobrescribirlo con el "
                           "catálogo de esta ventana? El archivo que hay ahora se guarda antes como copia de respaldo.")
                .arg(QDir::toNativeSeparators(catalogPath));
        // Only the first button, index 0, allows the overwrite. Enter, Escape and the close box
        // all give 1 and keep the file on disk.
        return messages.ask(QStringLiteral("Guardar Datos"),
                            text,
                            {QStringLiteral("&Sobrescribir"), QStringLiteral("&Cancelar")},
                            1,
                            1) == 0;
    };
    hooks.warn = [&messages](const QString& why) {
        messages.warning(QStringLiteral("Copias de respaldo"),
                         QStringLiteral("No se pudo hacer la copia de respaldo del catálogo. El catálogo se guarda "
                                        "igual, pero sin copia. Este aviso no se repite hasta que se vuelva a abrir "
                                        "el programa.\n\n") +
                             why);
    };
    m_guard = std::make_unique<CatalogSafety>(*m_session, hooks, CatalogSafety::keepSetting(m_options.settingsFile));

    m_site = std::make_unique<SiteKeeper>(*m_session, [&messages](const QString& why) {
        messages.warning(QStringLiteral("Sitio web"),
                         QStringLiteral("El catálogo se guardó, pero el sitio web no se pudo actualizar. Este aviso no "
                                        "se repite hasta que el sitio se vuelva a escribir bien.\n\n") +
                             why);
    });
    if (!m_options.services.editDealerData) {
        m_options.services.editDealerData = [this] { showDealerData(); };
    }
    if (!m_options.services.previewSite) {
        m_options.services.previewSite = [this] { previewSite(); };
    }
    if (!m_options.services.openUrl) {
        m_options.services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
}

Program::~Program()
{
    // Both windows hold callbacks into this object, so they go first, while the members that those
    // callbacks use still exist. A window that is already gone reads as null here, and deleting
    // null does nothing.
    delete m_frmFtp.data();
    delete m_splash.data();
}

frmSplash* Program::splash() const
{
    return m_splash;
}

void Program::copySampleCatalog()
{
    const SampleCatalog::Result copied = SampleCatalog::copy(m_options.sampleFolder, m_options.programFolder);
    const QString folder = QDir::toNativeSeparators(m_options.programFolder);
    // Success is queued as a notice, because no window is up yet; a failure is warned of at once.
    // Any other status means that nothing needs telling.
    if (copied) {
        m_notices.push_back(
            {QStringLiteral("Catálogo de muestra"),
             QStringLiteral("Esta es la primera vez que se abre el programa: se copió un catálogo de muestra "
                            "con sus fotos en la carpeta\n\n%1\n\nAhí se guardan el catálogo (tesmar.xml) y "
                            "las fotos (carpeta jpg). Para respaldarlos, copie esa carpeta.")
                 .arg(folder)});
    } else if (copied.status == SampleCatalog::Status::Failed) {
        m_options.services.messages->warning(
            QStringLiteral("Catálogo de muestra"),
            QStringLiteral("No se pudo preparar el catálogo de muestra en %1.\n\n%2").arg(folder, copied.error));
    }
}

// Runs at the start and again after a server's catalog was opened or a backup restored. The window
// is made on the first run only; later runs load the catalog into it, and a visible window skips
// the splash.
void Program::Main()
{
    QCoreApplication::processEvents();
    // The existence of the window marks a later run, so the sample is copied at most before the
    // first opening.
    if (!m_principal && !m_options.sampleFolder.isEmpty()) {
        copySampleCatalog();
    }
    try {
        m_session->open();
    } catch (const RaisedError& error) {
        // No XML parser at all: say so and go on without a catalog, as with a file that does not load.
        m_options.services.messages->warning(
            QStringLiteral("XML Parse Error"),
            QStringLiteral("Error %1 (%2)\r\n\r\n%3").arg(error.number()).arg(error.source(), error.description()));
    }
    // The old position may not exist in the newly opened catalog, so each run starts again at the
    // first record.
    m_session->CurrentRecord = 0;
    // With five vehicles more than MaxRecords, the notice says that five are out of sight. It goes
    // through tell, so at the first start it appears after the splash.
    if (const int vehicles = m_session->catalog().count(); vehicles > VehicleCatalog::MaxRecords) {
        // The window addresses records with a 16-bit index; the others stay in the document and are saved with it.
        const QLocale& locale = m_options.services.locale;
        tell(QStringLiteral("Catálogo muy grande"),
             QStringLiteral("El catálogo %1 tiene %2 vehículos, pero esta ventana solo puede mostrar los primeros "
                            "%3.\n\nLos otros %4 siguen en el archivo: no se pueden ver ni cambiar aquí, y cada "
                            "vez que se guarda el catálogo se conservan tal como están.")
                 .arg(QDir::toNativeSeparators(m_session->CatalogPath),
                      locale.toString(vehicles),
                      locale.toString(VehicleCatalog::MaxRecords),
                      locale.toString(vehicles - VehicleCatalog::MaxRecords)));
    }
    if (!m_principal) {
        m_principal = std::make_unique<frmPrincipal>(*m_session, m_options.services);
        // Only the program's own message box is given the window as parent; one passed in by the
        // caller is left as it is.
        if (m_ownMessages) {
            m_ownMessages->setParent(m_principal.get());
        }
        watchStore();
    }
    m_principal->Registro(m_session->CurrentRecord);
    if (m_principal->isVisible()) {
        // Empty texts add no notice; the call just shows those that were queued during this run.
        tell({}, {});
        return;
    }
    if (m_splash.isNull()) {
        auto* splash = new frmSplash([this] { splashTimeUp(); }, m_options.splashIntervalMs);
        // The splash deletes itself when it closes, which empties m_splash; the test above then
        // tells whether a new one is needed.
        splash->setAttribute(Qt::WA_DeleteOnClose);
        m_splash = splash;
    }
    m_splash->show();
    FormStyle::centreOnScreen(m_splash);
    // Paints at once instead of waiting for the event loop to come round.
    m_splash->repaint();
}

void Program::watchStore()
{
    // Either half may be missing: there is no store for a local catalog, and no window before Main
    // has made one.
    if (!m_store || !m_principal) {
        return;
    }
    QObject::connect(m_store.get(),
                     &ServerStore::connectionChanged,
                     m_principal.get(),
                     [this](bool online, const QString& why) { m_principal->showServerState(online, why); });
    // The signal reports changes only, so a store that is already offline has to be shown by hand.
    if (!m_store->online()) {
        m_principal->showServerState(false, QString());
    }
}

bool Program::openServer(const QString& address, QString& why)
{
    // On a bad address, parse puts the reason in why, which goes back to the caller with false. No
    // message is shown here.
    const std::optional<ServerAddress> parsed = ServerAddress::parse(address, &why);
    if (!parsed) {
        return false;
    }
    // Connected first: a server that cannot be reached leaves the window's catalog as it was.
    auto store = std::make_unique<ServerStore>(*parsed, *m_session, *m_options.serverServices);
    if (!store->connectNow(why)) {
        return false;
    }
    // The session is pointed at the new store before the assignment below destroys the old one;
    // the other way round it would hold a dangling pointer. Moving the unique_ptr does not change
    // the address that the session received.
    m_session->setStore(store.get());
    m_store = std::move(store);
    m_options.catalogServer = address;
    Main();
    if (m_principal) {
        m_principal->statusBar()->clearMessage();
    }
    // On a run with an existing window, Main does not connect the store's signal, so the new store
    // is connected here. The old connection ended with the old store.
    watchStore();
    return true;
}

void Program::showPublishingForm()
{
    // The form is made once and shown again later, so it is still the same object at the next
    // showing; its parent is the main window.
    if (m_frmFtp.isNull()) {
        m_frmFtp = new frmFtp(m_options.programFolder, m_principal.get());
    }
    // The dealer's data may have been given since the last showing.
    const bool dealerNamed = !DealerData::load(m_site->dealerFile()).name.trimmed().isEmpty();
    // The form gets a function, not a finished list, so the site is rebuilt when the form asks for
    // the upload. A dealer name of nothing but spaces counts as not given.
    m_frmFtp->setSite([this] { return siteUpload(); }, dealerNamed);
    m_frmFtp->exec();
}

SiteUpload Program::siteUpload()
{
    SiteUpload upload;
    upload.folder = m_site->siteFolder();
    const SiteWriter::Result written = m_site->rebuild();
    const SiteBuilder* builder = m_site->builder();
    // A missing builder counts as a failure like a failed write. The caller recognises both by the
    // error text; the file lists then stay empty.
    if (!written || !builder) {
        upload.error = QStringLiteral("no se pudo escribir el sitio web. ") + written.error;
        return upload;
    }
    for (const auto& [path, bytes] : builder->files()) {
        // Each file is listed with its size and SHA-256. A file for which linksPages holds is
        // named in indexes as well, so it appears in both lists.
        upload.files.append({path, bytes.size(), builder->sha256(path)});
        if (SiteBuilder::linksPages(path)) {
            upload.indexes.append(path);
        }
    }
    return upload;
}

void Program::splashTimeUp()
{
    // Main makes the window before it makes the splash that calls this, so the pointer is set. The
    // window must be shown before tell, which keeps its notices while the window is hidden.
    m_principal->show();
    m_principal->repaint();
    tell({}, {});
}

// Queues a notice and, once the window is visible, shows all that are waiting. The queue is
// emptied when the timer is set, not when it fires, so a second call in between cannot show a
// notice twice. The window is the timer's context: if it is destroyed first, the boxes do not
// appear.
void Program::tell(const QString& title, const QString& text)
{
    if (!text.isEmpty()) {
        m_notices.push_back({title, text});
    }
    if (!m_principal || !m_principal->isVisible() || m_notices.isEmpty()) {
        return;
    }
    // Once the window is up, and outside the splash's closing.
    QTimer::singleShot(0, m_principal.get(), [this, notices = std::exchange(m_notices, {})] {
        for (const Notice& notice : notices) {
            m_options.services.messages->information(notice.title, notice.text);
        }
    });
}

// Returns whether the program may go on. It should run before Main, since it makes the folder that
// the sample is copied into and takes the lock before the catalog is opened.
bool Program::lockCatalog()
{
    const QString catalog = CatalogPaths::catalogFile(m_options.programFolder);
    const QString title = QStringLiteral("Administración de Vehículos");
    if (m_options.catalogChosen && !QFileInfo(catalog).isFile()) {
        // Most likely a mistyped path: nothing is made for it, and the operator is told which path was looked for.
        m_options.services.messages->warning(
            title,
            QStringLiteral("No se encontró el catálogo %1.\n\nRevise la ruta dada con --catalogo.")
                .arg(QDir::toNativeSeparators(catalog)));
        return false;
    }
    if (!m_options.sampleFolder.isEmpty() || !m_options.catalogServer.isEmpty()) {
        // The first start's sample is copied there next; a server's catalog keeps its local copy there.
        QDir().mkpath(m_options.programFolder);
    }
    if (!QFileInfo::exists(m_options.programFolder)) {
        // No folder, so no catalog to guard: the missing file is reported when it is opened.
        return true;
    }
    // The lock is kept in a member, so it lasts beyond this call.
    m_lock = std::make_unique<CatalogLock>(catalog);
    switch (m_lock->acquire()) {
    case CatalogLock::Status::Held:
        // Leftovers of an interrupted save are removed only with the lock held; without it they
        // could belong to a save that another window is making.
        SaveLeftovers::remove(catalog, QDir(m_options.programFolder).filePath(QStringLiteral("jpg")));
        return true;
    case CatalogLock::Status::HeldElsewhere:
        m_lock.reset();
        m_options.services.messages->warning(
            title,
            QStringLiteral("El catálogo ya está abierto en otra ventana del programa.\n\n%1")
                .arg(QDir::toNativeSeparators(catalog)));
        return false;
    case CatalogLock::Status::Unavailable:
        // Going on without a lock is allowed here, as in a folder that cannot be written to. The
        // operator is told what protection is lost, and the leftovers are not touched.
        m_lock.reset();
        m_options.services.messages->warning(
            title,
            QStringLiteral("No se pudo crear el archivo de bloqueo junto al catálogo en %1.\n\nEl programa sigue "
                           "sin él: no podrá evitar que otra ventana del programa abra este mismo catálogo y guarde "
                           "encima.")
                .arg(QDir::toNativeSeparators(m_options.programFolder)));
        return true;
    }
    // Each case above returns; this line gives the function a result for a value outside them.
    return true;
}

void Program::showDealerData()
{
    const auto pickLogo = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent,
                                            QStringLiteral("Logo del concesionario"),
                                            QString(),
                                            QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.webp *.svg *.gif)"));
    };
    frmConcesionario dialog(
        m_site->dealerFile(), *m_options.services.messages, pickLogo, m_options.settingsFile, m_principal.get());
    // Cancelling changes nothing, so the site is not rebuilt.
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The new data shows on every page at once.
    if (const SiteWriter::Result written = m_site->rebuild(); !written) {
        m_options.services.messages->warning(
            QStringLiteral("Sitio web"),
            QStringLiteral("Los datos se guardaron, pero el sitio web no se pudo escribir.\n\n") + written.error);
    }
}

void Program::previewSite()
{
    // The site is written anew before it is opened, so the browser shows the present catalog and
    // dealer data. After a failed write no page is opened, as it could be an old one.
    const SiteWriter::Result written = m_site->rebuild();
    if (!written) {
        m_options.services.messages->warning(QStringLiteral("Ver sitio web"),
                                             QStringLiteral("No se pudo escribir el sitio web.\n\n") + written.error);
        return;
    }
    m_options.services.openUrl(QUrl::fromLocalFile(m_site->indexFile()));
}

void Program::showRestoreDialog()
{
    frmRestaurar dialog(
        m_guard->backups().list(),
        *m_options.services.messages,
        [this](const BackupFolder::Entry& entry) {
            // The dialog gets the outcome as text: the reason after a failure, an empty string
            // after success. Main runs only after a successful restore, while the dialog is still
            // open, and loads the restored catalog into the window.
            const BackupFolder::Result restored = m_guard->restore(entry.path);
            if (!restored) {
                return restored.error;
            }
            Main();
            return QString();
        },
        m_options.settingsFile,
        m_principal.get());
    dialog.exec();
}
