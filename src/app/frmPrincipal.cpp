#include "frmPrincipal.h"

#include "AreaCheckBox.h"
#include "CatalogSession.h"
#include "ClearTextBoxes.h"
#include "DateText.h"
#include "DealerBand.h"
#include "FormButtons.h"
#include "FormStyle.h"
#include "PhotoBox.h"
#include "PhotoFolder.h"
#include "PictureFit.h"
#include "PictureFolderMemory.h"
#include "PrintCommands.h"
#include "QtExportDialogs.h"
#include "QtFilePicker.h"
#include "QtMessageBox.h"
#include "RaisedError.h"
#include "RecordIndex.h"
#include "ShapeBox.h"
#include "SoldFlag.h"
#include "Thumbnail.h"
#include "TovrinButton.h"
#include "UnsavedChanges.h"
#include "WindowPlacement.h"
#include "frmAbout.h"
#include "GalleryFolder.h"
#include "frmGaleria.h"
#include "frmInventario.h"
#include "snippets.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QToolBar>

#include <limits>

using FormStyle::twips;

namespace {

const QDate kDesignedDate(2003, 1, 14);
// The day before the picker's first date: the picker shows it blank, for a record without a readable date.
const QDate kNoDate(1752, 9, 13);

QLineEdit* makeTextBox(QWidget* parent, const char* name, const QRect& place)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    // The default limit of 32767 characters would cut longer texts on their way back into the document.
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

QPlainTextEdit* makeMultiLineBox(QWidget* parent, const char* name, const QRect& place)
{
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setTabChangesFocus(true);
    return box;
}

void makeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QPushButton* makePictureButton(QWidget* parent, const char* name, const QString& picture, const QRect& place)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(place.width() - 6, place.height() - 6).boundedTo(QPixmap(picture).size()));
    button->setAutoDefault(false);
    return button;
}

// The text of a multi-line box as typed: paragraph breaks as line feeds, every other character kept.
QString multiLineText(const QPlainTextEdit* box)
{
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace

frmPrincipal::frmPrincipal(CatalogSession& session, AppServices services, QWidget* parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint)
    , m_session(session)
    , m_services(std::move(services))
{
    if (m_services.messages == nullptr) {
        m_ownMessages = std::make_unique<QtMessageBox>(this);
        m_services.messages = m_ownMessages.get();
    }
    if (m_services.picker == nullptr) {
        m_ownPicker = std::make_unique<QtFilePicker>();
        m_services.picker = m_ownPicker.get();
    }
    if (m_services.exportDialogs == nullptr) {
        m_ownExportDialogs = std::make_unique<QtExportDialogs>();
        m_services.exportDialogs = m_ownExportDialogs.get();
    }
    m_photos = std::make_unique<PhotoFolder>(QDir(m_session.programFolder()).filePath(QStringLiteral("jpg")),
                                             m_services.pictureLoader);
    if (!m_services.exitProgram) {
        m_services.exitProgram = [] { QCoreApplication::exit(0); };
    }
    if (!m_services.openUrl) {
        m_services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }

    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.png")));
    setFont(FormStyle::formFont());

    // The form's designed size is its client area: toolbar and fields below the menu bar.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(FormStyle::twipsSize(8295, 7425));
    FormStyle::setBackground(client, FormStyle::highlightText());
    setCentralWidget(client);

    buildMenu();
    buildPrintCommands();
    buildSiteCommands();
    buildServerCommands();
    buildToolbar(client);
    // Fields first: creation order is the tab order, and the operator starts in the first field.
    buildFields(client);
    buildBand(client);
    buildCommandButtons(client);
    setMode(Mode::Browse);
    txtCod->setFocus();

    m_unsaved = std::make_unique<UnsavedChanges>(m_session);
    connect(m_unsaved.get(), &UnsavedChanges::documentChangedTo, this, &frmPrincipal::updateTitle);
    connect(&m_session, &CatalogSession::changedElsewhere, this, &frmPrincipal::changedElsewhere);
    watchFormControls(client);
    markFormAsShown();
    // The record keys reach the window from whichever control has the focus (see eventFilter).
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

frmPrincipal::~frmPrincipal() = default;

void frmPrincipal::buildMenu()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&Archivo"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuExit = mnuFile->addAction(QStringLiteral("&Salir"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(mnuExit, &QAction::triggered, this, &frmPrincipal::mnuExit_Click);

    mnuInventario = new QAction(QStringLiteral("&Inventario…"), this);
    mnuInventario->setObjectName(QStringLiteral("mnuInventario"));
    mnuInventario->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(mnuInventario, &QAction::triggered, this, &frmPrincipal::mnuInventario_Click);
    mnuFile->insertAction(mnuExit, mnuInventario);

    mnuGaleria = new QAction(QStringLiteral("&Fotos del vehículo…"), this);
    mnuGaleria->setObjectName(QStringLiteral("mnuGaleria"));
    mnuGaleria->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(mnuGaleria, &QAction::triggered, this, &frmPrincipal::mnuGaleria_Click);
    mnuFile->insertAction(mnuExit, mnuGaleria);

    // Record keys of desktop programs, beside the arrows; they act only where the arrows do.
    const struct
    {
        const char* name;
        QKeySequence key;
        std::function<void()> go;
    } recordKeys[] = {
        {"actPrevious",
         QKeySequence(Qt::Key_PageUp),
         [this] { goToRecord(RecordIndex::previous(m_session.CurrentRecord)); }},
        {"actNext",
         QKeySequence(Qt::Key_PageDown),
         [this] { goToRecord(RecordIndex::next(m_session.CurrentRecord, m_session.RecordCount)); }},
        {"actFirst", QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { goToRecord(0); }},
        {"actLast",
         QKeySequence(Qt::CTRL | Qt::Key_End),
         [this] { goToRecord(static_cast<qint16>(m_session.RecordCount - 1)); }},
    };
    for (const auto& recordKey : recordKeys) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(recordKey.name));
        action->setShortcut(recordKey.key);
        connect(action, &QAction::triggered, this, recordKey.go);
        addAction(action);
        m_recordKeys.push_back(action);
    }

    QMenu* mnuHelp = menuBar()->addMenu(QStringLiteral("A&yuda"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    QAction* mnuAbout = mnuHelp->addAction(QStringLiteral("&Acerca de..."));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuAbout, &QAction::triggered, this, &frmPrincipal::mnuAbout_Click);
}

void frmPrincipal::buildSiteCommands()
{
    // Above the entry that restores a copy, which stays apart just above "Salir".
    QAction* before = mnuRestore != nullptr ? mnuRestore : mnuExit;
    if (m_services.editDealerData) {
        mnuDealerData = new QAction(QStringLiteral("Datos del &concesionario…"), this);
        mnuDealerData->setObjectName(QStringLiteral("mnuDealerData"));
        connect(mnuDealerData, &QAction::triggered, this, [this] { m_services.editDealerData(); });
        mnuFile->insertAction(before, mnuDealerData);
    }
    if (m_services.previewSite) {
        mnuPreviewSite = new QAction(QStringLiteral("Ver sitio &web"), this);
        mnuPreviewSite->setObjectName(QStringLiteral("mnuPreviewSite"));
        mnuPreviewSite->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
        // The preview shows the catalog as the window holds it: the shown record is written back first, as
        // browsing does, but nothing is saved.
        connect(mnuPreviewSite, &QAction::triggered, this, [this] {
            if (m_mode == Mode::Browse && m_session.RecordCount > 0) {
                writeNodes();
                markFormAsShown();
            }
            m_services.previewSite();
        });
        mnuFile->insertAction(before, mnuPreviewSite);
    }
    if (mnuDealerData != nullptr || mnuPreviewSite != nullptr) {
        mnuFile->insertSeparator(before);
    }
}

void frmPrincipal::buildServerCommands()
{
    // After the web site's entries, above the entry that restores a copy.
    QAction* before = mnuRestore != nullptr ? mnuRestore : mnuExit;
    const struct
    {
        QAction** action;
        const char* name;
        QString text;
        QKeySequence key;
        const std::function<void()>& run;
    } entries[] = {
        {&mnuOpenServer,
         "mnuOpenServer",
         QStringLiteral("Abrir catálogo del ser&vidor…"),
         QKeySequence(Qt::CTRL | Qt::Key_O),
         m_services.openServerCatalog},
        {&mnuUpload, "mnuUpload", QStringLiteral("S&ubir catálogo al servidor…"), {}, m_services.uploadCatalog},
        {&mnuSaveCopy, "mnuSaveCopy", QStringLiteral("Guardar copia como arc&hivo…"), {}, m_services.saveServerCopy},
    };
    for (const auto& entry : entries) {
        if (!entry.run) {
            continue;
        }
        auto* action = new QAction(entry.text, this);
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setShortcut(entry.key);
        connect(action, &QAction::triggered, this, entry.run);
        mnuFile->insertAction(before, action);
        *entry.action = action;
    }
    if (mnuOpenServer != nullptr || mnuUpload != nullptr || mnuSaveCopy != nullptr) {
        mnuFile->insertSeparator(before);
    }
}

void frmPrincipal::buildPrintCommands()
{
    PrintCommands::Window window;
    window.widget = this;
    window.writeBack = [this] {
        if (m_mode == Mode::Browse && m_session.RecordCount > 0) {
            writeNodes();
        }
    };
    // The sheet shows the record as written back; a new record not yet saved is printed as the form holds it.
    window.shownRecord = [this]() -> std::optional<VehicleRecord> {
        if (m_mode == Mode::NewRecord) {
            return recordFromForm();
        }
        if (m_session.RecordCount < 1) {
            return std::nullopt;
        }
        return m_session.catalog().read(m_session.CurrentRecord);
    };
    window.shownGallery = [this]() -> QStringList {
        if (m_mode == Mode::NewRecord || m_session.RecordCount < 1) {
            return {};
        }
        return m_session.catalog().galleryNames(m_session.CurrentRecord);
    };
    window.openUrl = m_services.openUrl;
    m_print = new PrintCommands(
        m_session, *m_services.messages, *m_services.exportDialogs, m_services.locale, std::move(window));
    m_print->addTo(mnuFile, mnuExit);

    // Near the end, apart from the rest: the one entry that replaces the catalog is never the one Alt+A lands on.
    if (m_services.restoreBackup) {
        mnuRestore = new QAction(QStringLiteral("&Restaurar copia…"), this);
        mnuRestore->setObjectName(QStringLiteral("mnuRestore"));
        connect(mnuRestore, &QAction::triggered, this, [this] { m_services.restoreBackup(); });
        mnuFile->insertAction(mnuExit, mnuRestore);
        mnuFile->insertSeparator(mnuExit);
    }
}

void frmPrincipal::buildToolbar(QWidget* client)
{
    Toolbar1 = new QToolBar(client);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setGeometry(0, 0, client->width(), FormStyle::twipsSize(0, 780).height());
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setIconSize(QSize(24, 24));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setAutoFillBackground(true);

    m_actSave = Toolbar1->addAction(QIcon(QStringLiteral(":/images/img1.png")), QStringLiteral("Guardar"));
    m_actSave->setObjectName(QStringLiteral("Save"));
    m_actSave->setToolTip(QStringLiteral("Guardar Datos"));
    connect(m_actSave, &QAction::triggered, this, [this] { saveCatalog(); });

    m_actNet = Toolbar1->addAction(QIcon(QStringLiteral(":/images/img2.png")), QStringLiteral("Red"));
    m_actNet->setObjectName(QStringLiteral("Net"));
    m_actNet->setToolTip(QStringLiteral("Actualizar en Internet"));
    connect(m_actNet, &QAction::triggered, this, [this] {
        // A catalog that did not reach the disk must not be published as if it had.
        if (saveCatalog() && m_services.showPublishingForm) {
            m_services.showPublishingForm();
        }
    });

    m_actInventory =
        Toolbar1->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Inventario"));
    m_actInventory->setObjectName(QStringLiteral("Inventory"));
    m_actInventory->setToolTip(QStringLiteral("Buscar un vehículo en la lista (Ctrl+F)"));
    connect(m_actInventory, &QAction::triggered, this, &frmPrincipal::mnuInventario_Click);
}

void frmPrincipal::buildBand(QWidget* client)
{
    const QCursor hand(QPixmap(QStringLiteral(":/images/pointer_hand.png")), 9, 1);

    addDealerBand(client,
                  {"Shape2",
                   QRect(4500, 960, 3615, 855),
                   "Label2",
                   QRect(4920, 1080, 2775, 615),
                   "Label1",
                   QRect(4860, 1800, 2895, 255)});

    auto* shape1 = new ShapeBox(client);
    shape1->setObjectName(QStringLiteral("Shape1"));
    shape1->setGeometry(twips(360, 1080, 3495, 2775));

    Image1 = new PhotoBox(client, QRect(480, 1200, 3255, 2535));
    Image1->setObjectName(QStringLiteral("Image1"));
    connect(Image1, &PhotoBox::doubleClicked, this, [this] { mnuGaleria_Click(); });

    auto* frame1 = new QFrame(client);
    frame1->setObjectName(QStringLiteral("Frame1"));
    frame1->setGeometry(twips(7080, 2550, 1095, 735));
    frame1->setFrameShape(QFrame::Box);
    FormStyle::setBackground(frame1, FormStyle::windowBackground());
    FormStyle::setTextColour(frame1, FormStyle::windowText());
    auto* label3 = new QLabel(QStringLiteral("Por:"), frame1);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setGeometry(twips(80, 500, 375, 255));
    label3->setFont(FormStyle::arial(9));
    auto* image2 = new QLabel(frame1);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->setGeometry(twips(330, 120, 690, 600));
    image2->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    image2->setScaledContents(true);
    image2->setCursor(hand);

    btnPrev =
        makePictureButton(client, "btnPrev", QStringLiteral(":/images/arrow_left.png"), twips(4320, 2640, 1215, 615));
    btnPrev->setToolTip(QStringLiteral("Anterior"));
    connect(btnPrev, &QPushButton::clicked, this, &frmPrincipal::btnPrev_Click);
    btnNext =
        makePictureButton(client, "btnNext", QStringLiteral(":/images/arrow_right.png"), twips(5640, 2640, 1335, 615));
    btnNext->setToolTip(QStringLiteral("Siguiente"));
    connect(btnNext, &QPushButton::clicked, this, &frmPrincipal::btnNext_Click);
}

void frmPrincipal::buildCommandButtons(QWidget* client)
{
    // Each button carries its stored look (caption, style, icon, colours, pointer); only its place is set here.
    const auto make = [client](const char* name, int leftTwips, int topTwips) {
        TovrinButton* button = FormButtons::Create(QString::fromLatin1(name), client);
        button->move(twips(leftTwips, topTwips, 0, 0).topLeft());
        return button;
    };
    cmdNuevo = make("cmdNuevo", 4320, 2160);
    btnBorrar = make("btnBorrar", 5640, 2160);
    btnGuardar = make("btnGuardar", 5640, 2160);
    cmdCancelar = make("cmdCancelar", 6960, 2160);
    connect(cmdNuevo, &TovrinButton::Click, this, &frmPrincipal::cmdNuevo_Click);
    connect(btnBorrar, &TovrinButton::Click, this, &frmPrincipal::btnBorrar_Click);
    connect(btnGuardar, &TovrinButton::Click, this, &frmPrincipal::btnGuardar_Click);
    connect(cmdCancelar, &TovrinButton::Click, this, &frmPrincipal::cmdCancelar_Click);
}

void frmPrincipal::buildFields(QWidget* client)
{
    // Left column: labels at x 405, controls at x 1875, 2000 wide.
    makeLabel(client, "lblCod", QStringLiteral("Código"), twips(405, 4080, 1215, 255));
    txtCod = makeTextBox(client, "txtCod", twips(1875, 4080, 2000, 285));

    makeLabel(client, "lblFecha", QStringLiteral("Fecha"), twips(405, 4680, 1455, 255));
    txtFecha = new QDateEdit(client);
    txtFecha->setObjectName(QStringLiteral("txtFecha"));
    txtFecha->setGeometry(twips(1875, 4680, 1995, 315));
    txtFecha->setLocale(m_services.locale);
    txtFecha->setDisplayFormat(DateText::format(m_services.locale));
    txtFecha->setCalendarPopup(true);
    txtFecha->setMinimumDate(kNoDate);
    txtFecha->setSpecialValueText(QStringLiteral(" "));
    txtFecha->setDate(kDesignedDate);

    makeLabel(client, "lblMarca", QStringLiteral("Marca"), twips(405, 5040, 1455, 255));
    cboMarcas = new QComboBox(client);
    cboMarcas->setObjectName(QStringLiteral("cboMarcas"));
    cboMarcas->setGeometry(twips(1875, 5040, 2000, 315));
    cboMarcas->setEditable(true);
    cboMarcas->setInsertPolicy(QComboBox::NoInsert);
    // Inline completion would change what the operator typed into a listed brand.
    cboMarcas->setCompleter(nullptr);

    struct LeftBox
    {
        const char* label;
        const char* caption;
        int labelTop;
        const char* name;
        int top;
        QLineEdit** box;
    };
    const LeftBox leftBoxes[] = {
        {"lblClase", "Clase", 5400, "txtClase", 5400, &txtClase},
        {"lblTipo", "Tipo", 5760, "txtTipo", 5760, &txtTipo},
        {"lblColor", "Color", 6240, "txtColor", 6120, &txtColor},
        {"lblModelo", "Modelo", 6600, "txtModelo", 6480, &txtModelo},
        {"lblPrecio", "Precio", 6960, "txtPrecio", 6960, &txtPrecio},
    };
    for (const LeftBox& b : leftBoxes) {
        makeLabel(client, b.label, QString::fromUtf8(b.caption), twips(405, b.labelTop, 1455, 255));
        *b.box = makeTextBox(client, b.name, twips(1875, b.top, 2000, 285));
    }

    // Right column: labels at x 4365 or 4320, controls at x 5880, 2000 wide.
    makeLabel(client, "lblPlaca", QStringLiteral("Placa"), twips(4365, 3480, 1455, 255));
    cboPlaca = new QComboBox(client);
    cboPlaca->setObjectName(QStringLiteral("cboPlaca"));
    cboPlaca->setGeometry(twips(5880, 3480, 2000, 315));
    for (int digit = 0; digit <= 9; ++digit) {
        cboPlaca->addItem(QString::number(digit));
    }
    cboPlaca->setCurrentIndex(-1);

    const LeftBox rightBoxes[] = {
        {"lblCiudad", "Ciudad", 3960, "txtCiudad", 3960, &txtCiudad},
        {"lblKilometraje", "Kilometraje", 4320, "txtKilometraje", 4320, &txtKilometraje},
        {"lblCilindraje", "Cilindraje", 4680, "txtCilindraje", 4680, &txtCilindraje},
    };
    for (const LeftBox& b : rightBoxes) {
        makeLabel(client, b.label, QString::fromUtf8(b.caption), twips(4365, b.labelTop, 1455, 255));
        *b.box = makeTextBox(client, b.name, twips(5880, b.top, 2000, 285));
    }

    makeLabel(client, "lblAccesorios", QStringLiteral("Accesorios"), twips(4320, 5160, 1455, 255));
    txtAccesorios = makeMultiLineBox(client, "txtAccesorios", twips(5880, 5040, 2000, 735));
    makeLabel(client, "lblObservaciones", QStringLiteral("Observaciones"), twips(4320, 6000, 1455, 255));
    txtObservaciones = makeMultiLineBox(client, "txtObservaciones", twips(5880, 5880, 2000, 735));

    makeLabel(client, "lblFoto", QStringLiteral("Foto"), twips(4320, 6720, 1455, 255));
    txtFoto = makeTextBox(client, "txtFoto", twips(5880, 6720, 1635, 285));
    txtFoto->setEnabled(false);
    cmdPicture =
        makePictureButton(client, "cmdPicture", QStringLiteral(":/images/attach.png"), twips(7560, 6720, 375, 255));
    cmdPicture->setToolTip(QStringLiteral("Agregar foto"));
    connect(cmdPicture, &QPushButton::clicked, this, &frmPrincipal::cmdPicture_Click);
    cmdBorrar =
        makePictureButton(client, "cmdBorrar", QStringLiteral(":/images/remove.png"), twips(7560, 6720, 375, 255));
    cmdBorrar->setToolTip(QStringLiteral("Quitar foto"));
    cmdBorrar->setVisible(false);
    connect(cmdBorrar, &QPushButton::clicked, this, &frmPrincipal::cmdBorrar_Click);

    makeLabel(client, "lblVendido", QStringLiteral("Vendido"), twips(4320, 7080, 1455, 255));
    chkVendido = new AreaCheckBox(client);
    chkVendido->setObjectName(QStringLiteral("chkVendido"));
    chkVendido->setGeometry(twips(5880, 7030, 495, 375));
}

void frmPrincipal::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        FormStyle::centreOnScreen(this);
    }
}

void frmPrincipal::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program, like "&Salir", once unsaved changes were dealt with.
    if (!confirmExit()) {
        event->ignore();
        return;
    }
    event->accept();
    m_services.exitProgram();
}

bool frmPrincipal::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched == txtFecha->calendarWidget() && txtFecha->date() == kNoDate) {
        // A blank date opens the calendar on this month, not on the blank value's 1752.
        const QDate today = QDate::currentDate();
        txtFecha->calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_X)) {
        // Ctrl+X is "&Salir" everywhere, text boxes included; cutting stays on Shift+Delete and the context menu.
        return true;
    }
    // Text boxes claim Ctrl+Home, Ctrl+End, PgUp and PgDn for their own cursor. In the one-line boxes they browse
    // the records instead; in the multi-line boxes they move through the text, as in every text editor.
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeyCombination pressed = static_cast<QKeyEvent*>(event)->keyCombination();
        for (const QAction* action : m_recordKeys) {
            if (action->shortcut()[0] == pressed) {
                if (watched == txtAccesorios || watched == txtObservaciones) {
                    event->accept();
                } else {
                    event->ignore();
                }
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Unsaved changes ----

void frmPrincipal::watchFormControls(QWidget* client)
{
    const auto changed = [this] { updateTitle(); };
    // The form's own boxes only: the line edits inside the date picker and the brand list reach the title
    // through those controls' signals below, so a keystroke there updates it once.
    for (QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* box = qobject_cast<QLineEdit*>(control)) {
            connect(box, &QLineEdit::textChanged, this, changed);
        } else if (auto* multi = qobject_cast<QPlainTextEdit*>(control)) {
            connect(multi, &QPlainTextEdit::textChanged, this, changed);
        }
    }
    connect(txtFecha, &QDateEdit::dateChanged, this, changed);
    txtFecha->calendarWidget()->installEventFilter(this);
    connect(cboMarcas, &QComboBox::currentTextChanged, this, changed);
    connect(cboPlaca, &QComboBox::currentIndexChanged, this, changed);
    connect(chkVendido, &QCheckBox::toggled, this, changed);
}

void frmPrincipal::markFormAsShown()
{
    m_formAsShown = recordFromForm();
    updateTitle();
}

bool frmPrincipal::formChanged() const
{
    // In browse mode only a shown record can take the controls' changes.
    if (m_mode == Mode::Browse && (m_session.CurrentRecord < 0 || m_session.CurrentRecord >= m_session.RecordCount)) {
        return false;
    }
    return recordFromForm().values != m_formAsShown.values;
}

void frmPrincipal::changedElsewhere(int index, CatalogSession::Elsewhere kind)
{
    const int count = std::max(m_session.catalog().count(), 0);
    const bool browsing = m_mode == Mode::Browse;
    switch (kind) {
    case CatalogSession::Elsewhere::Changed:
        if (browsing && index == m_session.CurrentRecord) {
            if (formChanged()) {
                statusBar()->showMessage(QStringLiteral("Otro puesto acaba de cambiar este vehículo. Lo que usted "
                                                        "escribió sigue en pantalla; al guardarlo podrá comparar."),
                                         20'000);
            } else {
                Registro(m_session.CurrentRecord);
                statusBar()->showMessage(QStringLiteral("Otro puesto cambió este vehículo."), 10'000);
            }
        }
        break;
    case CatalogSession::Elsewhere::Replaced:
        if (browsing && index == m_session.CurrentRecord) {
            Registro(m_session.CurrentRecord);
        }
        break;
    case CatalogSession::Elsewhere::Appended:
        break;
    case CatalogSession::Elsewhere::Removed:
        if (index < m_session.CurrentRecord) {
            --m_session.CurrentRecord;
        } else if (browsing && index == m_session.CurrentRecord) {
            m_session.CurrentRecord = static_cast<qint16>(std::clamp(index, 0, std::max(count - 1, 0)));
            statusBar()->showMessage(QStringLiteral("Otro puesto borró el vehículo que se mostraba."), 20'000);
            Registro(m_session.CurrentRecord);
            if (count < 1) {
                showDesignedContents();
            }
        }
        break;
    }
    m_session.RecordCount = static_cast<qint16>(count);
    refreshBrandList();
    updateTitle();
}

void frmPrincipal::refreshBrandList()
{
    // Another desk's brand joins the list; whatever the operator has typed or picked stays in the box.
    const QString typed = cboMarcas->currentText();
    const int cursor = cboMarcas->lineEdit() != nullptr ? cboMarcas->lineEdit()->cursorPosition() : 0;
    const QStringList brands = m_session.catalog().brandList(m_session.RecordCount);
    QStringList listed;
    for (int i = 0; i < cboMarcas->count(); ++i) {
        listed.append(cboMarcas->itemText(i));
    }
    if (brands == listed) {
        return;
    }
    const QSignalBlocker quiet(cboMarcas);
    cboMarcas->clear();
    cboMarcas->addItems(brands);
    cboMarcas->setCurrentIndex(-1);
    cboMarcas->setEditText(typed);
    if (cboMarcas->lineEdit() != nullptr) {
        cboMarcas->lineEdit()->setCursorPosition(cursor);
    }
}

void frmPrincipal::showServerState(bool online, const QString& why)
{
    if (!online) {
        statusBar()->showMessage(QStringLiteral("Sin conexión con el servidor del catálogo: puede seguir viendo los "
                                                "vehículos, pero los cambios no se guardan. Reintentando… (%1)")
                                     .arg(why.simplified()));
        return;
    }
    statusBar()->showMessage(QStringLiteral("Conectado de nuevo con el servidor del catálogo."), 10'000);
    const int count = std::max(m_session.catalog().count(), 0);
    m_session.CurrentRecord = static_cast<qint16>(std::clamp<int>(m_session.CurrentRecord, 0, std::max(count - 1, 0)));
    if (m_mode == Mode::Browse && !formChanged()) {
        Registro(m_session.CurrentRecord);
    }
    m_session.RecordCount = static_cast<qint16>(count);
    refreshBrandList();
    updateTitle();
}

bool frmPrincipal::hasUnsavedChanges() const
{
    return (m_unsaved && m_unsaved->documentChanged()) || formChanged();
}

void frmPrincipal::updateTitle()
{
    if (!m_unsaved) {
        return; // still being built
    }
    QString title = QStringLiteral("[*]Administración de Vehículos");
    if (m_mode == Mode::NewRecord) {
        title += QStringLiteral(" — nuevo");
    } else if (m_session.RecordCount > 0) {
        // The shown record's place: "12 de 300".
        title += QStringLiteral(" — %1 de %2").arg(m_session.CurrentRecord + 1).arg(m_session.RecordCount);
    }
    setWindowTitle(title);
    setWindowModified(hasUnsavedChanges());
}

bool frmPrincipal::confirmExit()
{
    if (!hasUnsavedChanges()) {
        return true;
    }
    const int answer = m_services.messages->ask(
        QStringLiteral("Salir"),
        QStringLiteral("¿Guardar los cambios en el catálogo antes de salir?"),
        {QStringLiteral("&Guardar"), QStringLiteral("&No guardar"), QStringLiteral("Cancelar")},
        0,
        2);
    if (answer == 0) {
        return saveBeforeExit();
    }
    return answer == 1;
}

bool frmPrincipal::settleUnsavedChanges(const QString& title, bool replacing)
{
    if (hasUnsavedChanges()) {
        const int answer = m_services.messages->ask(
            title,
            replacing ? QStringLiteral("¿Guardar los cambios en el catálogo antes de abrir otro?")
                      : QStringLiteral("¿Guardar los cambios en el catálogo antes de subirlo? Se sube el archivo tal "
                                       "como está guardado."),
            {QStringLiteral("&Guardar"), QStringLiteral("&No guardar"), QStringLiteral("Cancelar")},
            0,
            2);
        if (answer == 2 || (answer == 0 && !saveBeforeExit())) {
            return false;
        }
    }
    if (replacing && m_mode == Mode::NewRecord) {
        cmdCancelar_Click();
    }
    return true;
}

bool frmPrincipal::saveBeforeExit()
{
    if (m_mode == Mode::NewRecord) {
        if (!formChanged()) {
            // Nothing typed: the document as it is, without writing the blank form over the record shown before.
            return writeCatalogFile();
        }
        btnGuardar_Click();
        if (m_mode == Mode::NewRecord) {
            return false; // the vehicle was not added
        }
    }
    return saveCatalog();
}

// ---- Record display and write-back ----

void frmPrincipal::LoadBrandList()
{
    VehicleCatalog catalog = m_session.catalog();
    m_session.RecordCount = RecordIndex::fromNodeCount(catalog.count());
    const QStringList brands = catalog.brandList(m_session.RecordCount);
    cboMarcas->clear();
    cboMarcas->addItems(brands);
    // Adding items would pick the first one; the list is offered, the text stays empty.
    cboMarcas->setCurrentIndex(-1);
    cboMarcas->clearEditText();
}

void frmPrincipal::Registro(qint16 iReg)
{
    // The brand list recounts the records; nothing changes the document in between.
    LoadBrandList();
    if (m_session.RecordCount >= 1) {
        showRecord(m_session.catalog().read(iReg));
    }
    markFormAsShown();
    if (m_inventory) {
        m_inventory->selectRecord(m_session.CurrentRecord);
    }
}

void frmPrincipal::showRecord(const VehicleRecord& record)
{
    const auto text = [&record](VehicleField field) { return record[field].value_or(QString()); };
    txtCod->setText(text(VehicleField::Codigo));

    // The text goes back as it was unless another date is chosen: browsing alone changes no record.
    const std::optional<QString>& fecha = record[VehicleField::Fecha];
    m_fechaText = fecha;
    const std::optional<QDate> date = fecha ? DateText::fromText(*fecha, m_services.locale) : std::nullopt;
    // A date the picker would clamp into its range is as unreadable as no date at all.
    if (date && *date > kNoDate && *date <= txtFecha->maximumDate()) {
        txtFecha->setDate(*date);
    } else {
        // Blank rather than the previous record's date.
        txtFecha->setDate(kNoDate);
    }
    m_fechaAsShown = txtFecha->date();

    cboMarcas->setEditText(text(VehicleField::Marca));
    txtClase->setText(text(VehicleField::Clase));
    txtTipo->setText(text(VehicleField::Tipo));
    txtColor->setText(text(VehicleField::Color));
    txtModelo->setText(text(VehicleField::Modelo));
    txtPrecio->setText(text(VehicleField::Precio));

    const QString placa = text(VehicleField::Placa);
    cboPlaca->setCurrentIndex(cboPlaca->findText(placa, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_unlistedPlaca.reset();
    if (cboPlaca->currentIndex() < 0 && !placa.isEmpty()) {
        m_unlistedPlaca = placa;
    }

    txtCiudad->setText(text(VehicleField::Ciudad));
    txtKilometraje->setText(text(VehicleField::Kilometraje));
    txtCilindraje->setText(text(VehicleField::Cilindraje));
    txtAccesorios->setPlainText(text(VehicleField::Accesorios));
    txtObservaciones->setPlainText(text(VehicleField::Observaciones));
    txtFoto->setText(text(VehicleField::Foto));

    // A record without the element shows the box clear, not the previous record's state.
    const std::optional<QString>& vendido = record[VehicleField::Vendido];
    chkVendido->setChecked(vendido && SoldFlag::isChecked(*vendido));
    showPhoto();
}

QStringList frmPrincipal::photoNamesOfOtherRecords()
{
    // In new-record mode the shown record is not in the catalog yet: every record is another.
    return m_session.catalog().photoNames(m_mode == Mode::Browse ? m_session.CurrentRecord : -1);
}

void frmPrincipal::showPhoto()
{
    Image1->setToolTip(QString());
    // A name that is not a bare file name, a missing file and a file that is no picture all mean: no photo.
    std::optional<cDIBSection> photo;
    try {
        photo = m_photos->LoadPhoto(txtFoto->text());
    } catch (const RaisedError&) {
    }
    if (!photo) {
        Image1->clearPicture();
        setPhotoButtons(false);
        return;
    }
    showPicture(*photo);
    setPhotoButtons(true);
}

void frmPrincipal::showPicture(const cDIBSection& picture)
{
    // The box never shows more pixels than its largest fitted size; the picture's own size gives the proportions.
    Image1->setPicture(PreviewImage(picture, PhotoBox::largestPictureSize()), QSize(picture.Width(), picture.Height()));
    sResizePicture();
}

void frmPrincipal::setPhotoButtons(bool hasPhoto)
{
    cmdPicture->setVisible(!hasPhoto);
    cmdBorrar->setVisible(hasPhoto);
}

void frmPrincipal::sResizePicture()
{
    if (!Image1->hasPicture()) {
        return;
    }
    Image1->setSizeTwips(PictureFit::fit(Image1->pictureSize(), Image1->sizeTwips()));
    Image1->setStretch(true);
}

VehicleRecord frmPrincipal::recordFromForm() const
{
    VehicleRecord record;
    record[VehicleField::Codigo] = txtCod->text();
    if (m_fechaText && txtFecha->date() == m_fechaAsShown) {
        record[VehicleField::Fecha] = *m_fechaText;
    } else if (txtFecha->date() == kNoDate) {
        record[VehicleField::Fecha] = QString();
    } else {
        record[VehicleField::Fecha] = DateText::toText(txtFecha->date(), m_services.locale);
    }
    record[VehicleField::Marca] = cboMarcas->currentText();
    record[VehicleField::Clase] = txtClase->text();
    record[VehicleField::Tipo] = txtTipo->text();
    record[VehicleField::Color] = txtColor->text();
    record[VehicleField::Modelo] = txtModelo->text();
    record[VehicleField::Precio] = txtPrecio->text();
    if (m_unlistedPlaca && cboPlaca->currentIndex() < 0) {
        record[VehicleField::Placa] = *m_unlistedPlaca;
    } else {
        record[VehicleField::Placa] = cboPlaca->currentText();
    }
    record[VehicleField::Ciudad] = txtCiudad->text();
    record[VehicleField::Kilometraje] = txtKilometraje->text();
    record[VehicleField::Cilindraje] = txtCilindraje->text();
    record[VehicleField::Accesorios] = multiLineText(txtAccesorios);
    record[VehicleField::Observaciones] = multiLineText(txtObservaciones);
    record[VehicleField::Foto] = txtFoto->text();
    record[VehicleField::Vendido] = SoldFlag::toText(chkVendido->isChecked());
    return record;
}

void frmPrincipal::writeNodes()
{
    m_session.writeBack(m_session.CurrentRecord, recordFromForm());
}

void frmPrincipal::showDesignedContents()
{
    ClearTextBoxes(this);
    cboMarcas->clearEditText();
    cboPlaca->setCurrentIndex(-1);
    txtFecha->setDate(kDesignedDate);
    chkVendido->setChecked(false);
    m_fechaText.reset();
    m_unlistedPlaca.reset();
    Image1->clearPicture();
    setPhotoButtons(false);
    markFormAsShown();
}

// ---- Browsing ----

void frmPrincipal::btnNext_Click()
{
    writeNodes();
    m_session.CurrentRecord = RecordIndex::next(m_session.CurrentRecord, m_session.RecordCount);
    Registro(m_session.CurrentRecord);
}

void frmPrincipal::btnPrev_Click()
{
    writeNodes();
    m_session.CurrentRecord = RecordIndex::previous(m_session.CurrentRecord);
    Registro(m_session.CurrentRecord);
}

// ---- Editing commands and modes ----

void frmPrincipal::setMode(Mode mode)
{
    m_mode = mode;
    const bool browse = mode == Mode::Browse;
    cmdNuevo->setVisible(browse);
    btnBorrar->setVisible(browse);
    btnGuardar->setVisible(!browse);
    cmdCancelar->setVisible(!browse);
    btnPrev->setEnabled(browse);
    btnNext->setEnabled(browse);
    Toolbar1->setEnabled(browse);
    m_actSave->setEnabled(browse);
    if (mnuRestore != nullptr) {
        // A restore reopens the catalog, which would drop the record being entered without its own Cancel.
        mnuRestore->setEnabled(browse);
    }
    m_actNet->setEnabled(browse);
    // The gallery belongs to a stored record: a record being entered has none yet.
    mnuGaleria->setEnabled(browse);
    updateTitle();
}

void frmPrincipal::cmdNuevo_Click()
{
    // The shown record's edits go into the document first, as a browse click would put them: New drops nothing.
    writeNodes();
    m_recordBeforeNew = m_session.CurrentRecord;
    LoadBrandList();
    ClearTextBoxes(this);
    // The new record takes what the controls show, not the texts kept for the record shown before.
    m_fechaText.reset();
    m_unlistedPlaca.reset();
    setMode(Mode::NewRecord);
    markFormAsShown();
}

void frmPrincipal::btnGuardar_Click()
{
    const VehicleCatalog::AppendResult appended = m_session.append(recordFromForm());
    if (appended.refusedByStore) {
        // The store said why; the typed vehicle stays on screen to be saved again.
        return;
    }
    if (appended.refusedFull) {
        m_services.messages->warning(QStringLiteral("Guardar"),
                                     QStringLiteral("El catálogo ya tiene %1 vehículos, el máximo que admite.\n"
                                                    "El vehículo nuevo no se agregó; borre uno que ya no necesite "
                                                    "o cancele.")
                                         .arg(VehicleCatalog::MaxRecords));
        return;
    }
    m_session.CurrentRecord = static_cast<qint16>(appended.index);
    m_session.RecordCount = static_cast<qint16>(appended.index + 1);
    setMode(Mode::Browse);
    if (m_inventory) {
        m_inventory->selectRecord(m_session.CurrentRecord);
    }
    markFormAsShown();
    if (m_session.catalog().count() < 0) {
        // Nothing was added: the window would otherwise show the typed vehicle as if it were in the catalog.
        m_services.messages->warning(QStringLiteral("Guardar"),
                                     QStringLiteral("El vehículo no se agregó.\n\n") + noCatalogText());
    }
}

void frmPrincipal::cmdCancelar_Click()
{
    // Only the vehicle being entered is abandoned: the document keeps every unsaved change, and the window goes
    // back to the record it showed before New.
    cmdNuevo->setText(QStringLiteral("&Nuevo"));
    setMode(Mode::Browse);
    m_session.CurrentRecord = m_recordBeforeNew;
    Registro(m_session.CurrentRecord);
    if (m_session.RecordCount < 1) {
        // No record to go back to: an empty window rather than the abandoned vehicle's texts.
        showDesignedContents();
    }
}

bool frmPrincipal::confirmDelete()
{
    QString vehicle = txtCod->text().trimmed();
    const QString model = QString(cboMarcas->currentText() + QLatin1Char(' ') + txtModelo->text()).simplified();
    if (!model.isEmpty()) {
        vehicle += QStringLiteral(" — ") + model;
    }
    return m_services.messages->ask(QStringLiteral("Borrar"),
                                    QStringLiteral("¿Borrar el vehículo «%1»?").arg(vehicle),
                                    {QStringLiteral("&Borrar"), QStringLiteral("&Cancelar")},
                                    1,
                                    1) == 0;
}

void frmPrincipal::btnBorrar_Click()
{
    const bool recordShown = m_session.CurrentRecord >= 0 && m_session.CurrentRecord < m_session.RecordCount;
    if (recordShown && !confirmDelete()) {
        return;
    }
    const QStringList gallery = recordShown ? m_session.catalog().galleryNames(m_session.CurrentRecord) : QStringList();
    const bool deletePhotos =
        !gallery.isEmpty() &&
        m_services.messages->ask(QStringLiteral("Borrar"),
                                 QStringLiteral("El vehículo tiene %1 en su galería. ¿Eliminarlas también?\n\nLas que "
                                                "otro vehículo también usa se conservan.")
                                     .arg(gallery.size() == 1 ? QStringLiteral("1 foto")
                                                              : QStringLiteral("%1 fotos").arg(gallery.size())),
                                 {QStringLiteral("&Eliminar las fotos"), QStringLiteral("&Conservarlas")},
                                 0,
                                 1) == 0;
    m_session.remove(m_session.CurrentRecord);
    if (deletePhotos) {
        GalleryFolder(m_photos->Folder()).Remove(gallery, m_session.catalog().galleryNamesOfOthers(-1));
    }
    m_session.CurrentRecord = RecordIndex::afterDelete(m_session.CurrentRecord, m_session.RecordCount);
    Registro(m_session.CurrentRecord);
    if (m_session.RecordCount < 1) {
        // The last record is gone: show an empty record rather than the deleted one.
        showDesignedContents();
    }
}

// ---- Photo ----

void frmPrincipal::cmdPicture_Click()
{
    const QString picked = m_services.picker->pickPicture(this);
    if (picked.isEmpty() || !FileExists(picked)) {
        return;
    }
    // The thumbnail is written before anything on the form changes, so a failure leaves the form as it was.
    std::optional<AttachedPhoto> photo;
    try {
        photo = m_photos->Attach(picked, PhotoBox::largestPictureSize(), txtFoto->text(), photoNamesOfOtherRecords());
    } catch (const RaisedError& error) {
        m_services.messages->warning(QStringLiteral("Foto"), error.description());
        return;
    }
    Image1->setPicture(photo->preview, photo->size);
    sResizePicture();
    // Stored under another name so as not to replace another vehicle's photo: say so, without a question.
    Image1->setToolTip(photo->name == photo->wanted
                           ? QString()
                           : QStringLiteral("Ya había otra foto llamada «%1»; esta se guardó como «%2».")
                                 .arg(photo->wanted, photo->name));
    txtFoto->setText(photo->name);
    txtFoto->setEnabled(false);
    setPhotoButtons(true);
}

void frmPrincipal::cmdBorrar_Click()
{
    // A file that another record also names (older catalogs may share one) stays for that record.
    m_photos->Remove(txtFoto->text(), photoNamesOfOtherRecords());
    txtFoto->clear();
    Image1->setToolTip(QString());
    Image1->clearPicture();
    setPhotoButtons(false);
}

// ---- Toolbar and menu ----

bool frmPrincipal::saveCatalog()
{
    writeNodes();
    markFormAsShown();
    return writeCatalogFile();
}

bool frmPrincipal::writeCatalogFile()
{
    const CatalogSession::SaveStatus status = m_session.save();
    if (status == CatalogSession::SaveStatus::Saved) {
        return true;
    }
    if (status == CatalogSession::SaveStatus::Cancelled) {
        return false; // the operator chose not to overwrite: nothing more to say
    }
    const QString why = status == CatalogSession::SaveStatus::NoDocument
                            ? noCatalogText()
                            : QStringLiteral("No se pudo escribir el archivo %1 (¿protegido contra escritura o disco "
                                             "lleno?). El archivo quedó como estaba.")
                                  .arg(m_session.CatalogPath);
    m_services.messages->warning(QStringLiteral("Guardar Datos"),
                                 QStringLiteral("El catálogo no se guardó.\n\n") + why);
    return false;
}

QString frmPrincipal::noCatalogText() const
{
    return QStringLiteral("No hay un catálogo abierto: el archivo %1 no se pudo cargar al iniciar.")
        .arg(m_session.CatalogPath);
}

void frmPrincipal::mnuExit_Click()
{
    if (confirmExit()) {
        m_services.exitProgram();
    }
}

frmAbout* frmPrincipal::aboutBox() const
{
    return m_about;
}

void frmPrincipal::mnuAbout_Click()
{
    if (m_about.isNull()) {
        m_about = new frmAbout(this, m_services.openUrl);
    }
    m_about->exec();
}

// ---- Inventory, record keys and title ----

frmInventario* frmPrincipal::inventoryWindow() const
{
    return m_inventory;
}

void frmPrincipal::mnuInventario_Click()
{
    if (m_inventory.isNull()) {
        m_inventory = new frmInventario(m_session, m_services.locale, PictureFolderMemory::defaultSettingsFile(), this);
        connect(m_inventory, &frmInventario::recordChosen, this, &frmPrincipal::inventoryChoice);
        m_inventory->selectRecord(m_session.CurrentRecord);
        m_inventory->show();
        if (!m_inventory->placeRemembered()) {
            placeInventory();
        }
    }
    m_inventory->show();
    m_inventory->raise();
    m_inventory->activateWindow();
    m_inventory->focusFilter();
}

void frmPrincipal::inventoryChoice(int record)
{
    if (m_mode == Mode::NewRecord) {
        m_services.messages->information(QStringLiteral("Inventario"),
                                         QStringLiteral("Se está agregando un vehículo nuevo: guárdelo o cancélelo "
                                                        "antes de ir a otro."));
        return;
    }
    goToRecord(static_cast<qint16>(record));
    // On a screen too narrow for both side by side, the chosen vehicle must not stay out of sight.
    if (m_inventory && m_inventory->frameGeometry().intersects(frameGeometry())) {
        raise();
        activateWindow();
    }
}

void frmPrincipal::placeInventory()
{
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    // The frame's borders, known once the window is shown, count in what fits beside.
    const QRect frame = m_inventory->frameGeometry();
    const QSize borders = frame.size() - m_inventory->geometry().size();
    const QRect place = WindowPlacement::beside(frameGeometry(),
                                                frame.size(),
                                                m_inventory->minimumSizeHint().width() + borders.width(),
                                                screen->availableGeometry());
    m_inventory->resize(place.size() - borders);
    m_inventory->move(place.topLeft());
}

void frmPrincipal::mnuGaleria_Click()
{
    if (m_mode == Mode::NewRecord || m_session.RecordCount < 1 || m_session.CurrentRecord < 0 ||
        m_session.CurrentRecord >= m_session.RecordCount) {
        return;
    }
    // The window reads and changes the record in the document: the shown edits go there first, and the record is
    // shown again afterwards for the photo a new cover gave it.
    writeNodes();
    frmGaleria gallery(m_session,
                       m_session.CurrentRecord,
                       *m_services.messages,
                       *m_services.picker,
                       m_services.pictureLoader,
                       this);
    gallery.exec();
    Registro(m_session.CurrentRecord);
}

void frmPrincipal::goToRecord(qint16 record)
{
    if (m_mode == Mode::NewRecord || m_session.RecordCount < 1 || record < 0 || record >= m_session.RecordCount) {
        return;
    }
    writeNodes();
    m_session.CurrentRecord = record;
    Registro(m_session.CurrentRecord);
}
