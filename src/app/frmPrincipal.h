#pragma once

#include "CatalogSession.h"
#include "AppServices.h"
#include "VehicleRecord.h"

#include <QDate>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>


class PhotoBox;
class PhotoFolder;
class PrintCommands;
class QPushButton;
class TovrinButton;
class UnsavedChanges;
class cDIBSection;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class frmAbout;
class frmInventario;

// The main window: one vehicle record at a time, the browse arrows, the four editing commands with the window's
// two modes, the photo of the record, the toolbar's save and publish, the menu with exit and the about box.
// Edits live in the window until the record is written back into the document (browse, toolbar); only the
// toolbar writes the catalog file.
class frmPrincipal : public QMainWindow
{
    Q_OBJECT
public:
    enum class Mode
    {
        Browse,
        NewRecord,
    };

    // session: the open catalog and the shown record's index, shared with the program.
    explicit frmPrincipal(CatalogSession& session, AppServices services = {}, QWidget* parent = nullptr);
    ~frmPrincipal() override;

    // Rebuilds the brand list and recounts the records; then, when there is a record, shows record iReg.
    void Registro(qint16 iReg);
    // Refills the brand list from the document (its edit text becomes empty) and recounts the records.
    void LoadBrandList();
    // The brand list made again from the document, keeping the box's text.
    void refreshBrandList();
    // Writes the sixteen fields into the shown record of the document (nothing when it does not exist).
    void writeNodes();
    // Fits the photo box to the proportions of its picture and makes it stretch the picture.
    void sResizePicture();

    Mode mode() const { return m_mode; }
    // The fields as they would be written back.
    VehicleRecord recordFromForm() const;
    // The about box while it exists (null before the first showing and after its window was closed).
    frmAbout* aboutBox() const;
    // The inventory window while it exists (null before Archivo ▸ Inventario… is first used).
    frmInventario* inventoryWindow() const;
    // True while the document differs from the catalog file, or the shown record's controls (the vehicle being
    // entered, in new-record mode) differ from what they showed; the title then starts with "*".
    bool hasUnsavedChanges() const;
    // A catalog on a server: says in the status bar that the server went away (browsing goes on, changes are
    // refused) or came back (the shown record is read again unless the operator is typing into it).
    void showServerState(bool online, const QString& why);
    // Before a command (title) uploads the catalog file or replaces the window's catalog (replacing): asks whether
    // to save unsaved changes first. True when the command may go on; when replacing, a vehicle being entered is
    // then abandoned.
    bool settleUnsavedChanges(const QString& title, bool replacing);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenu();
    // The file menu's print and export entries, then "&Restaurar copia…", above "&Salir".
    void buildPrintCommands();
    void buildSiteCommands();
    void buildServerCommands();
    void buildToolbar(QWidget* client);
    void buildBand(QWidget* client);
    void buildFields(QWidget* client);
    void buildCommandButtons(QWidget* client);

    void showRecord(const VehicleRecord& record);
    void showPhoto();
    void showPicture(const cDIBSection& picture);
    void setPhotoButtons(bool hasPhoto);
    void showDesignedContents();
    void setMode(Mode mode);
    // The photo names of every record but the shown one.
    QStringList photoNamesOfOtherRecords();
    bool saveCatalog();
    bool writeCatalogFile();
    void updateTitle();
    void watchFormControls(QWidget* client);
    // The controls now show what the document holds (or a new record's starting point).
    void markFormAsShown();
    bool formChanged() const;
    // Another desk changed the catalog: the record numbers follow, and the shown record when it is not being edited.
    void changedElsewhere(int index, CatalogSession::Elsewhere kind);
    // Asks about unsaved changes before the program ends; true when it may end.
    bool confirmExit();
    bool saveBeforeExit();
    bool confirmDelete();
    // Why nothing can be saved when no catalog is open.
    QString noCatalogText() const;

    void btnNext_Click();
    void btnPrev_Click();
    void cmdNuevo_Click();
    void btnGuardar_Click();
    void cmdCancelar_Click();
    void btnBorrar_Click();
    void cmdPicture_Click();
    void cmdBorrar_Click();
    void mnuExit_Click();
    void mnuAbout_Click();
    void mnuInventario_Click();
    void mnuGaleria_Click();
    // Writes the shown record back and shows another, as the arrows do; nothing in new-record mode.
    void goToRecord(qint16 record);
    // A record chosen in the inventory window: refused with a message in new-record mode.
    void inventoryChoice(int record);
    // Puts the inventory window beside this one, or where it covers the least of it.
    void placeInventory();

    CatalogSession& m_session;
    AppServices m_services;
    std::unique_ptr<MessageBox> m_ownMessages;
    std::unique_ptr<FilePicker> m_ownPicker;
    std::unique_ptr<ExportDialogs> m_ownExportDialogs;
    // The file menu's print and export commands (owned as a child object).
    PrintCommands* m_print = nullptr;
    std::unique_ptr<PhotoFolder> m_photos;
    Mode m_mode = Mode::Browse;
    std::unique_ptr<UnsavedChanges> m_unsaved;
    // The fields as the controls showed them when the record was displayed, saved or a new one begun.
    VehicleRecord m_formAsShown;
    bool m_centred = false;
    // The record shown when New was pressed: Cancel shows it again.
    qint16 m_recordBeforeNew = 0;

    // The shown record's Fecha text, and a plate text outside the list: kept so that writing an untouched
    // record back leaves them as they were (a date in another form, no date or one the picker cannot read,
    // which the picker shows blank, like the plate list).
    std::optional<QString> m_fechaText;
    QDate m_fechaAsShown;
    std::optional<QString> m_unlistedPlaca;

    // Entries of the file menu go above mnuExit ("&Salir"), which stays the last.
    QMenu* mnuFile = nullptr;
    QAction* mnuExit = nullptr;
    // Ctrl+Home, Ctrl+End, PgUp and PgDn: the window's own shortcuts that browse the records.
    QList<QAction*> m_recordKeys;
    QAction* mnuRestore = nullptr;
    // The web site's entries: the dealer's data and the preview.
    QAction* mnuDealerData = nullptr;
    QAction* mnuPreviewSite = nullptr;
    // The catalog on a server: open, upload, save a copy as a file.
    QAction* mnuOpenServer = nullptr;
    QAction* mnuUpload = nullptr;
    QAction* mnuSaveCopy = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QAction* m_actSave = nullptr;
    QAction* m_actNet = nullptr;
    PhotoBox* Image1 = nullptr;
    TovrinButton* cmdNuevo = nullptr;
    TovrinButton* btnBorrar = nullptr;
    TovrinButton* btnGuardar = nullptr;
    TovrinButton* cmdCancelar = nullptr;
    QPushButton* btnPrev = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* cmdPicture = nullptr;
    QPushButton* cmdBorrar = nullptr;

    QLineEdit* txtCod = nullptr;
    QDateEdit* txtFecha = nullptr;
    QComboBox* cboMarcas = nullptr;
    QLineEdit* txtClase = nullptr;
    QLineEdit* txtTipo = nullptr;
    QLineEdit* txtColor = nullptr;
    QLineEdit* txtModelo = nullptr;
    QLineEdit* txtPrecio = nullptr;
    QComboBox* cboPlaca = nullptr;
    QLineEdit* txtCiudad = nullptr;
    QLineEdit* txtKilometraje = nullptr;
    QLineEdit* txtCilindraje = nullptr;
    QPlainTextEdit* txtAccesorios = nullptr;
    QPlainTextEdit* txtObservaciones = nullptr;
    QLineEdit* txtFoto = nullptr;
    QCheckBox* chkVendido = nullptr;

    QPointer<frmAbout> m_about;
    QAction* mnuInventario = nullptr;
    QAction* mnuGaleria = nullptr;
    QAction* m_actInventory = nullptr;
    QPointer<frmInventario> m_inventory;
};
