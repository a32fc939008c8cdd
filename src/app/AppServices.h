#pragma once

#include <QLocale>
#include <QUrl>

#include <functional>
#include <memory>

class ExportDialogs;
class FilePicker;
class MessageBox;
class PictureLoader;

// What the main window needs from outside itself. Every member may be left empty; the window then uses the
// real implementation (message boxes, file dialog, picture files, ending the application, the browser).
struct AppServices
{
    MessageBox* messages = nullptr;
    FilePicker* picker = nullptr;
    // The print and save dialogs of printing and exporting.
    ExportDialogs* exportDialogs = nullptr;
    // Reads picked pictures and stored photos (default: picture files with the default pixel budget).
    std::shared_ptr<PictureLoader> pictureLoader;
    // The operator's locale, for the date field.
    QLocale locale;
    // Ends the program at once (menu "&Salir", Ctrl+X, closing the main window).
    std::function<void()> exitProgram;
    // Shows the publishing form, modal; called by "Red" after the catalog was saved.
    std::function<void()> showPublishingForm;
    // Opens a web address in the desktop's browser, or a folder (file URL) in its file manager.
    std::function<void(const QUrl&)> openUrl;
    // Lists the catalog's backups and restores the one chosen (menu "Restaurar copia…"; no entry when empty).
    std::function<void()> restoreBackup;
    // Shows the dealer's data for the web site (menu "Datos del concesionario…"; no entry when empty).
    std::function<void()> editDealerData;
    // Builds the web site and opens it in the browser (menu "Ver sitio web"; no entry when empty).
    std::function<void()> previewSite;
    // The catalog on a server: open one in the window, upload a catalog file into an empty one, save the server's
    // catalog as a catalog file (menu "Abrir catálogo del servidor…", "Subir catálogo al servidor…", "Guardar copia
    // como archivo…"; no entry when empty).
    std::function<void()> openServerCatalog;
    std::function<void()> uploadCatalog;
    std::function<void()> saveServerCopy;
};
