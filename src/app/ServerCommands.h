#pragma once

#include "ServerAddress.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class MessageBox;
class ServerDialogs;
class ServerStore;
class ServerStoreServices;
class QWidget;


// The file menu's entries for a catalog on a server: open one in the window, upload a catalog file into an empty
// one, and save the server's catalog as a catalog file. Asks the operator (address, file, folder, password), runs
// the copy behind a progress window that can cancel it, and says how it went. The addresses used are remembered
// in the settings file ("servidor/direcciones", most recent first); never a password.
class ServerCommands
{
public:
    // What the commands need of the program.
    struct Hooks
    {
        // The main window: the dialogs' parent.
        std::function<QWidget*()> window;
        // The store of the catalog in the window when it is on a server; null for a catalog file.
        std::function<ServerStore*()> store;
        // The catalog file of the window (on a server: its local copy).
        std::function<QString()> catalogFile;
        // Unsaved changes before the command goes on (title: the command's); replacing: the window's catalog is
        // about to be replaced. True when the command may go on.
        std::function<bool(const QString& title, bool replacing)> settle;
        // Opens the catalog at address in the window, as --catalogo does. False, with the Spanish reason in why,
        // when it could not (the window's catalog is then as it was).
        std::function<bool(const QString& text, QString& why)> open;
    };

    ServerCommands(Hooks program,
                   MessageBox& messages,
                   ServerDialogs& dialogs,
                   ServerStoreServices& services,
                   QString settingsFile);

    // Archivo ▸ Abrir catálogo del servidor…
    void openServerCatalog();
    // Archivo ▸ Subir catálogo al servidor…
    void uploadCatalog();
    // Archivo ▸ Guardar copia como archivo…: the catalog of the window's server, or of a server asked for.
    void saveCopy();

    // The addresses used before, most recent first.
    QStringList rememberedAddresses() const;
    // Puts text first among the remembered addresses.
    void remember(const QString& text);

private:
    // Asks for an address and checks it; nullopt (the operator was told why) when there is none to use.
    std::optional<std::pair<QString, ServerAddress>> askAddress(const QString& title);
    bool openAddress(const QString& title, const QString& text);

    Hooks m_program;
    MessageBox& m_messages;
    ServerDialogs& m_dialogs;
    ServerStoreServices& m_services;
    QString m_settingsFile;
};
