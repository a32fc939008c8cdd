/*
 * Carries out the file menu's server entries: opening a server catalog in the window, uploading a
 * catalog file, and saving a server catalog as a file. The window is reached only through the
 * hooks, while the two copies use a connection of their own that ends with the command. Each
 * command asks its questions first, then connects, then copies, and stops at the first cancel or
 * failure. An address joins the remembered list only after it has worked, so mistyped ones are not
 * offered again.
 */
#include "ServerCommands.h"

#include "CatalogCopy.h"
#include "MessageBox.h"
#include "PgConnection.h"
#include "ServerCatalog.h"
#include "ServerDialogs.h"
#include "ServerLogin.h"
#include "ServerStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSettings>

namespace {

const QString kOpenTitle = QStringLiteral("Abrir catálogo del servidor");
const QString kUploadTitle = QStringLiteral("Subir catálogo al servidor");
const QString kCopyTitle = QStringLiteral("Guardar copia como archivo");
const QString kAddressesKey = QStringLiteral("servidor/direcciones");
constexpr qsizetype kRemembered = 8;

// A progress window over a copy: it shows once the copy takes more than a moment, and its Cancelar stops it.
class CopyProgress
{
public:
    // The range 0 to 1 is a placeholder until the first report brings the real total.
    CopyProgress(QWidget* parent, const QString& title, const QString& label)
        : m_dialog(label, QStringLiteral("&Cancelar"), 0, 1, parent)
    {
        m_dialog.setObjectName(QStringLiteral("dlgProgresoCopia"));
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(400);
        // Otherwise the dialog would reset and hide itself on reaching its maximum; here it stays
        // until this object is destroyed.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        // Starts the clock for the 400 ms above, after which the window may show.
        m_dialog.setValue(0);
    }

    // The returned function holds a pointer to this object, so it must not be called after the
    // object is gone.
    CatalogCopy::Progress callback()
    {
        // A total of 0 is shown as 0 of 1, since a maximum of 0 would turn the bar into a busy
        // indicator. After Cancelar the function returns false, which tells the copy to stop.
        return [this](qsizetype done, qsizetype total) {
            // A window-modal progress window lets events run while it is set: repaints, and its own Cancelar.
            m_dialog.setMaximum(static_cast<int>(std::max<qsizetype>(total, 1)));
            m_dialog.setValue(static_cast<int>(std::min(done, total)));
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

// Logs in to address for a copy, asking for the password as the store would (keyring, then the operator), and
// keeps a password that was asked for and worked.
bool login(PgConnection& connection, const ServerAddress& address, ServerStoreServices& services, QString& why)
{
    // Each request is passed on to the services, so the rule of keyring first and operator next
    // stays in one place.
    const ServerLogin::AskPassword ask = [&services](const ServerAddress& asked) { return services.password(asked); };
    QString used;
    if (!ServerLogin::open(connection, address, QString(), ask, used, why)) {
        return false;
    }
    // Reached only after a successful login, so a refused password is never handed on to be kept.
    if (!used.isEmpty()) {
        services.keepPassword(address, used);
    }
    return true;
}

} // namespace

// The message box, dialogs and services are held by reference and must outlive this object.
ServerCommands::ServerCommands(Hooks program,
                               MessageBox& messages,
                               ServerDialogs& dialogs,
                               ServerStoreServices& services,
                               QString settingsFile)
    : m_program(std::move(program))
    , m_messages(messages)
    , m_dialogs(dialogs)
    , m_services(services)
    , m_settingsFile(std::move(settingsFile))
{}

// Read from the settings file at each call, without a copy in memory; the order is kept and a
// repeated address counts once.
QStringList ServerCommands::rememberedAddresses() const
{
    const QSettings settings(m_settingsFile, QSettings::IniFormat);
    QStringList list;
    for (const QString& text : settings.value(kAddressesKey).toStringList()) {
        // Only what still reads as an address (an edited settings file might hold anything).
        if (ServerAddress::parse(text) && !list.contains(text)) {
            list.append(text);
        }
    }
    return list;
}

// Moves the address to the front: with A, B, C stored, remembering C gives C, A, B. A ninth
// address pushes out the one unused for longest. Since the list starts from the filtered one,
// entries that no longer parse disappear from the file here.
void ServerCommands::remember(const QString& text)
{
    QStringList list = rememberedAddresses();
    list.removeAll(text);
    list.prepend(text);
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.setValue(kAddressesKey, list.mid(0, kRemembered));
}

// Returns the text as typed together with its parsed form: the text is shown, remembered and given
// to the open hook, the parsed form serves the login. No value means the operator cancelled or was
// already told what is wrong, so callers just stop.
std::optional<std::pair<QString, ServerAddress>> ServerCommands::askAddress(const QString& title)
{
    const std::optional<QString> text = m_dialogs.address(m_program.window(), title, rememberedAddresses());
    if (!text) {
        return std::nullopt;
    }
    QString error;
    const std::optional<ServerAddress> address = ServerAddress::parse(*text, &error);
    if (!address) {
        // The text is not repeated: it may hold a password typed by mistake.
        m_messages.warning(title, QStringLiteral("Esa dirección no se puede usar.\n\n") + error);
        return std::nullopt;
    }
    return std::make_pair(*text, *address);
}

void ServerCommands::openServerCatalog()
{
    if (const auto address = askAddress(kOpenTitle)) {
        openAddress(kOpenTitle, address->first);
    }
}

// Shared by the open command and by the offer after an upload; title heads the messages of
// whichever one called.
bool ServerCommands::openAddress(const QString& title, const QString& text)
{
    // Runs before the open hook, so a refusal leaves the window's catalog alone; no message is
    // added here.
    if (!m_program.settle(title, true)) {
        return false;
    }
    QString why;
    if (!m_program.open(text, why)) {
        m_messages.warning(title,
                           QStringLiteral("No se pudo abrir el catálogo del servidor %1. El catálogo de la ventana "
                                          "sigue siendo el mismo.\n\n%2")
                               .arg(text, why));
        return false;
    }
    remember(text);
    return true;
}

void ServerCommands::uploadCatalog()
{
    const QString current = m_program.catalogFile();
    const QString file = m_dialogs.catalogToUpload(m_program.window(), current);
    if (file.isEmpty()) {
        return;
    }
    // The upload takes the catalog from this path, so the window has to be settled first only when
    // it shows that very file. Any other file can be uploaded whatever state the window is in.
    if (QFileInfo(file) == QFileInfo(current) && !m_program.settle(kUploadTitle, false)) {
        return;
    }
    const auto address = askAddress(kUploadTitle);
    if (!address) {
        return;
    }
    PgConnection connection;
    QString why;
    if (!login(connection, address->second, m_services, why)) {
        m_messages.warning(kUploadTitle, QStringLiteral("No se subió el catálogo.\n\n") + why);
        return;
    }
    ServerCatalog server(connection, ServerLogin::deskName());
    // Has to succeed before the copy starts; on failure the reason comes from the server object,
    // not from why, which belongs to the login.
    if (!server.prepare()) {
        m_messages.warning(kUploadTitle, QStringLiteral("No se subió el catálogo.\n\n") + server.lastError());
        return;
    }
    CatalogCopy::Result copied;
    {
        // The inner block ends the progress window before a result message or question appears.
        CopyProgress progress(m_program.window(),
                              kUploadTitle,
                              QStringLiteral("Subiendo %1\na %2…").arg(QDir::toNativeSeparators(file), address->first));
        copied = CatalogCopy::fileToServer(file, server, progress.callback());
    }
    if (!copied) {
        m_messages.warning(kUploadTitle, QStringLiteral("No se subió el catálogo.\n\n") + copied.message);
        return;
    }
    // Remembered as soon as the upload is complete, whether or not the operator then opens the
    // catalog.
    remember(address->first);
    // Answer 1, No, is both the default and the escape answer, so Enter or Esc keeps the window's
    // catalog; only choosing Abrir returns 0.
    const int answer = m_messages.ask(kUploadTitle,
                                      copied.message + QStringLiteral("\n\n¿Abrir ahora el catálogo del servidor "
                                                                      "en esta ventana?"),
                                      {QStringLiteral("&Abrir"), QStringLiteral("&No")},
                                      1,
                                      1);
    if (answer == 0) {
        // Goes through settle again, because the window may show a catalog other than the uploaded
        // file. If opening fails, the finished upload is not undone.
        openAddress(kUploadTitle, address->first);
    }
}

void ServerCommands::saveCopy()
{
    ServerStore* store = m_program.store();
    std::optional<std::pair<QString, ServerAddress>> address;
    // With a store the window already shows a server catalog and that one is copied, so address
    // stays empty. Without one the operator names a server, whose catalog is copied without being
    // opened in the window.
    if (store == nullptr) {
        address = askAddress(kCopyTitle);
        if (!address) {
            return;
        }
    }
    const QString folder = m_dialogs.copyFolder(m_program.window());
    if (folder.isEmpty()) {
        return;
    }
    const QString file = QDir(folder).filePath(QStringLiteral("tesmar.xml"));
    if (QFileInfo::exists(file)) {
        // Before any login: the copy would be refused anyway.
        m_messages.warning(kCopyTitle,
                           QStringLiteral("La carpeta %1 ya tiene un catálogo (tesmar.xml): no se sobrescribe. Elija "
                                          "una carpeta vacía o nueva.")
                               .arg(QDir::toNativeSeparators(folder)));
        return;
    }
    PgConnection connection;
    QString why;
    // The store is asked for a further connection, so the copy does not run over the one the
    // window uses. address is read only when there is no store, and in that case it was filled in
    // above.
    const bool connected =
        store != nullptr ? store->connectAnother(connection, why) : login(connection, address->second, m_services, why);
    ServerCatalog server(connection, ServerLogin::deskName());
    // prepare is not tried on a failed connection, and the message follows the same split: why for
    // the connection, lastError for the preparation.
    if (!connected || !server.prepare()) {
        m_messages.warning(kCopyTitle,
                           QStringLiteral("No se guardó la copia.\n\n") + (connected ? server.lastError() : why));
        return;
    }
    CatalogCopy::Result copied;
    {
        CopyProgress progress(m_program.window(),
                              kCopyTitle,
                              QStringLiteral("Guardando el catálogo del servidor en\n%1…")
                                  .arg(QDir::toNativeSeparators(file)));
        copied = CatalogCopy::serverToFile(server, file, progress.callback());
    }
    if (!copied) {
        m_messages.warning(kCopyTitle, QStringLiteral("No se guardó la copia.\n\n") + copied.message);
        return;
    }
    // Set only when the operator typed an address; a copy of the window's own server catalog
    // leaves the list as it was.
    if (address) {
        remember(address->first);
    }
    m_messages.information(kCopyTitle, copied.message);
}
