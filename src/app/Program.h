#pragma once

#include "AppServices.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class CatalogSafety;
class CatalogLock;
class CatalogSession;
class CommandLine;
class ParseErrorBox;
class SiteKeeper;
struct SiteUpload;
class SpanishQtTexts;
class QtMessageBox;
class Keyring;
class ServerCommands;
class ServerDialogs;
class ServerStore;
class ServerStoreServices;
class frmPrincipal;
class frmFtp;
class frmSplash;

// The program: owns the catalog session and the windows, and runs the start-up routine.
class Program
{
public:
    struct Options
    {
        // The folder that holds the catalog and the photo folder; empty means the executable's folder.
        QString programFolder;
        // How long the splash stays, in milliseconds.
        int splashIntervalMs = 2500;
        // The main window's services; a null message box means the real one.
        AppServices services;
        // When set and the catalog folder has no catalog yet, the first start copies the sample catalog and its
        // photos from this folder, and tells the operator so once the main window shows.
        QString sampleFolder;
        // The program's settings file (backups to keep, window sizes); empty means ~/.config/tesmar/tesmar.ini.
        QString settingsFile;
        // A catalog kept on a server (postgresql://usuario@servidor:5432/base), opened instead of the catalog file;
        // the file in programFolder is then its local copy. Empty for the catalog file alone.
        QString catalogServer;
        // The server's questions (password, conflicts); null means the program's windows.
        ServerStoreServices* serverServices = nullptr;
        // The questions of the file menu's server entries (address, file, folder); null means Qt's dialogs.
        ServerDialogs* serverDialogs = nullptr;
        // The catalog was named on the command line: it must exist, or the program does not start.
        bool catalogChosen = false;
    };

    // The options of a start from this command line: the catalog folder the command line and this machine call
    // for, and the sample to copy there on a first start. Also names the application and tells the buttons where
    // the installed sounds are. Needs the application object.
    static Options optionsFor(const CommandLine& commandLine);

    Program();
    explicit Program(Options options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start-up, and the reload after a restore: reopens the catalog file (a file that does not load is reported and
    // the program goes on without a document), shows record 0 in the main window and, while that window is
    // still hidden, shows the splash, whose timer (or closing it) then shows the main window.
    void Main();

    // Takes the lock that keeps a second program off this catalog, then removes what interrupted saves left
    // behind. False, after telling the operator, when another program has the catalog open or the catalog named on
    // the command line does not exist: the program must then end without touching anything. A lock that cannot be
    // made is reported and the program runs without. Creates no folder but the one a first start's sample goes to.
    bool lockCatalog();
    // Archivo ▸ Restaurar copia…: lists the backups and restores the chosen one, reopening the catalog.
    void showRestoreDialog();
    // Opens the catalog at a server address in the window instead of the one it shows, as --catalogo does (the
    // catalog file stays its local copy). False, with the Spanish reason in why, when the address is not usable or
    // the server could not be reached: the window's catalog is then as it was.
    bool openServer(const QString& address, QString& why);
    // The file menu's server entries.
    ServerCommands& serverCommands() { return *m_serverCommands; }

    CatalogSession& session() { return *m_session; }
    // The server store when the catalog is kept on a server; null otherwise.
    ServerStore* serverStore() const { return m_store.get(); }
    // The main window (null before the first Main).
    frmPrincipal* principal() const { return m_principal.get(); }
    // The splash while it is open.
    frmSplash* splash() const;

private:
    void splashTimeUp();
    void showPublishingForm();
    // Builds the web site beside the catalog and lists its files for a publishing run.
    SiteUpload siteUpload();
    void copySampleCatalog();
    void showDealerData();
    void previewSite();
    // Shows the store's connection in the main window.
    void watchStore();

    Options m_options;
    // Qt's own texts in Spanish for every window, in a Spanish locale.
    std::unique_ptr<SpanishQtTexts> m_spanishTexts;
    // Shows a notice to the operator once the main window shows (at once when it already does).
    void tell(const QString& title, const QString& text);

    struct Notice
    {
        QString title;
        QString text;
    };
    // What the operator is told once the main window shows (the first start's copy of the sample, a catalog too
    // large for the window).
    QList<Notice> m_notices;
    std::unique_ptr<QtMessageBox> m_ownMessages;
    std::unique_ptr<ParseErrorBox> m_parseErrors;
    std::unique_ptr<CatalogSession> m_session;
    std::unique_ptr<CatalogSafety> m_guard;
    std::unique_ptr<CatalogLock> m_lock;
    std::unique_ptr<Keyring> m_keyring;
    std::unique_ptr<ServerStoreServices> m_ownServerServices;
    std::unique_ptr<ServerStore> m_store;
    std::unique_ptr<ServerDialogs> m_ownServerDialogs;
    std::unique_ptr<ServerCommands> m_serverCommands;
    // Keeps the web site beside the catalog current.
    std::unique_ptr<SiteKeeper> m_site;
    std::unique_ptr<frmPrincipal> m_principal;
    QPointer<frmSplash> m_splash;
    // The publishing form: made on first use, kept while hidden, gone once its window was closed.
    QPointer<frmFtp> m_frmFtp;
};
