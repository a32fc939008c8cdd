/*
 * Edits the photo list of one vehicle record, with the grid as the working copy of the order.
 * Changes to the list are made in the grid first and then handed to the session by storeOrder(),
 * which reloads the grid if the session refuses them. Slow work runs beside the window: a thread
 * for previews, a pool for added files and a thread for the first cover. Their results come back
 * as queued calls, so widgets and counters are touched on the window's thread alone. Before the
 * window goes, finishAdding() stops the pool, waits, and delivers the results still queued.
 */
#include "frmGaleria.h"

#include "CatalogSession.h"
#include "FilePicker.h"
#include "GalleryFolder.h"
#include "GalleryGrid.h"
#include "MessageBox.h"
#include "PictureFolderMemory.h"
#include "RaisedError.h"
#include "frmFotoGrande.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <vector>

namespace {

const QString kTitle = QStringLiteral("Fotos del vehículo");
const QString kSizeKey = QStringLiteral("galeria/tamano_ventana");

// The preview of a photo for the grid, read already reduced; null when it cannot be read. Safe off the window's thread.
QImage PreviewImage(const std::optional<QString>& path, QSize size)
{
    // A QImage and not a QPixmap, because this also runs on the preview thread and pixmaps belong
    // to the window's thread.
    QImage image;
    if (path && QFileInfo(*path).isFile()) {
        QImageReader reader(*path);
        const QSize stored = reader.size();
        if (stored.isValid()) {
            // The reader is told the target size before it decodes, which spares holding the full
            // picture: 1600x1200 for a 160x160 cell is read as 160x120. When the format does not
            // tell its size beforehand, the picture is read in full.
            reader.setScaledSize(stored.scaled(size, Qt::KeepAspectRatio));
        }
        image = reader.read();
    }
    return image;
}

// The grid's icon of a preview; a grey card with the reason when there is none.
QIcon PreviewIcon(const QImage& image, QSize size)
{
    if (!image.isNull()) {
        return QIcon(QPixmap::fromImage(image));
    }
    QPixmap card(size);
    card.fill(Qt::lightGray);
    QPainter painter(&card);
    painter.drawText(card.rect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Foto no encontrada"));
    return QIcon(card);
}

// Reads and converts in one go, for single photos that have just been added or turned. It makes a
// pixmap, so it must be called on the window's thread.
QIcon PreviewIcon(const std::optional<QString>& path, QSize size)
{
    return PreviewIcon(PreviewImage(path, size), size);
}

} // namespace

frmGaleria::frmGaleria(CatalogSession& session,
                       int record,
                       MessageBox& messages,
                       FilePicker& picker,
                       std::shared_ptr<PictureLoader> loader,
                       QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_record(record)
    , m_messages(messages)
    , m_picker(picker)
    , m_loader(std::move(loader))
    , m_gallery(std::make_unique<GalleryFolder>(QDir(session.programFolder()).filePath(QStringLiteral("jpg"))))
    , lstFotos(new GalleryGrid(this))
    , cmdAgregar(new QPushButton(QStringLiteral("&Agregar fotos…"), this))
    , cmdIzquierda(new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Girar a la &izquierda"), this))
    , cmdDerecha(new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Girar a la &derecha"), this))
    , cmdPortada(new QPushButton(QStringLiteral("&Portada"), this))
    , cmdEliminar(new QPushButton(QStringLiteral("&Eliminar"), this))
    , cmdVer(new QPushButton(QStringLiteral("&Ver grande"), this))
    , prgAgregar(new QProgressBar(this))
    , cmdDetener(new QPushButton(QStringLiteral("De&tener"), this))
    , lblEstado(new QLabel(this))
{
    setObjectName(QStringLiteral("frmGaleria"));
    const QString code = session.catalog().read(record)[VehicleField::Codigo].value_or(QString());
    setWindowTitle(code.isEmpty() ? kTitle : kTitle + QStringLiteral(" «") + code + QStringLiteral("»"));
    lstFotos->setObjectName(QStringLiteral("lstFotos"));
    cmdAgregar->setObjectName(QStringLiteral("cmdAgregar"));
    cmdIzquierda->setObjectName(QStringLiteral("cmdIzquierda"));
    cmdDerecha->setObjectName(QStringLiteral("cmdDerecha"));
    cmdPortada->setObjectName(QStringLiteral("cmdPortada"));
    cmdEliminar->setObjectName(QStringLiteral("cmdEliminar"));
    cmdVer->setObjectName(QStringLiteral("cmdVer"));
    prgAgregar->setObjectName(QStringLiteral("prgAgregar"));
    cmdDetener->setObjectName(QStringLiteral("cmdDetener"));
    lblEstado->setObjectName(QStringLiteral("lblEstado"));
    // Both turn buttons start from the same standard icon; this one is mirrored sideways so that
    // its arrow points the other way.
    cmdIzquierda->setIcon(QIcon(QPixmap::fromImage(cmdIzquierda->icon().pixmap(16).toImage().mirrored(true, false))));
    cmdIzquierda->setToolTip(QStringLiteral("Gira las fotos elegidas un cuarto de vuelta a la izquierda (Ctrl+L)"));
    cmdDerecha->setToolTip(QStringLiteral("Gira las fotos elegidas un cuarto de vuelta a la derecha (Ctrl+R)"));
    cmdPortada->setToolTip(QStringLiteral("Pone la foto elegida en primer lugar y la usa como foto del vehículo"));
    cmdEliminar->setToolTip(QStringLiteral("Elimina las fotos elegidas de la galería (Supr)"));
    cmdVer->setToolTip(QStringLiteral("Muestra la foto elegida en grande (Intro o doble clic)"));
    lstFotos->setToolTip(QStringLiteral("Arrastre las fotos para ordenarlas; la primera es la portada. Suelte aquí "
                                        "fotos desde el administrador de archivos para agregarlas."));
    prgAgregar->setVisible(false);
    cmdDetener->setVisible(false);

    auto* tools = new QVBoxLayout;
    for (QPushButton* button : {cmdAgregar, cmdIzquierda, cmdDerecha, cmdPortada, cmdEliminar, cmdVer}) {
        tools->addWidget(button);
    }
    tools->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmGaleria::reject);
    auto* status = new QHBoxLayout;
    status->addWidget(lblEstado, 1);
    status->addWidget(prgAgregar, 1);
    status->addWidget(cmdDetener);
    status->addWidget(buttons);
    auto* layout = new QGridLayout(this);
    layout->addWidget(lstFotos, 0, 0);
    layout->addLayout(tools, 0, 1);
    layout->addLayout(status, 1, 0, 1, 2);
    layout->setColumnStretch(0, 1);

    connect(cmdAgregar, &QPushButton::clicked, this, &frmGaleria::pickFiles);
    connect(cmdIzquierda, &QPushButton::clicked, this, [this] { turnSelected(false); });
    connect(cmdDerecha, &QPushButton::clicked, this, [this] { turnSelected(true); });
    connect(cmdPortada, &QPushButton::clicked, this, &frmGaleria::makeCover);
    connect(cmdEliminar, &QPushButton::clicked, this, &frmGaleria::deleteSelected);
    connect(cmdVer, &QPushButton::clicked, this, &frmGaleria::showLarge);
    connect(cmdDetener, &QPushButton::clicked, this, &frmGaleria::stopAdding);
    connect(lstFotos, &GalleryGrid::filesDropped, this, &frmGaleria::addFiles);
    connect(lstFotos, &GalleryGrid::reordered, this, &frmGaleria::storeOrder);
    connect(lstFotos, &QListWidget::itemActivated, this, &frmGaleria::showLarge);
    connect(lstFotos, &QListWidget::itemSelectionChanged, this, &frmGaleria::updateButtons);
    for (const auto& [key, slot] : std::initializer_list<std::pair<QKeySequence, std::function<void()>>>{
             {QKeySequence(Qt::CTRL | Qt::Key_L), [this] { turnSelected(false); }},
             {QKeySequence(Qt::CTRL | Qt::Key_R), [this] { turnSelected(true); }},
             {QKeySequence::Delete, [this] { deleteSelected(); }},
         }) {
        // The shortcuts stay active while the buttons are disabled, so the slots must cope with an
        // empty selection themselves. The connection keeps its own copy of the function, which
        // outlives the list it came from.
        connect(new QShortcut(key, this), &QShortcut::activated, this, slot);
    }

    const QSettings settings(PictureFolderMemory::defaultSettingsFile(), QSettings::IniFormat);
    resize(settings.value(kSizeKey, QSize(900, 560)).toSize());
    const VehicleCatalog catalog = session.catalog();
    // The jpg folder is shared by the records of the catalog, so the names handed over are those
    // of this record together with those of the others, not this gallery's alone.
    m_gallery->SweepLeftovers(catalog.galleryNames(record) + catalog.galleryNamesOfOthers(record));
    fill();
}

frmGaleria::~frmGaleria()
{
    // The flag lets the preview thread leave after the photo it is reading. It must be joined
    // here, as destroying a std::thread that is still joinable ends the program.
    m_stopPreviews = true;
    if (m_previews.joinable()) {
        m_previews.join();
    }
    // The workers report to this window: they end before it does.
    finishAdding();
    // The pool was built on *m_gallery and goes first, while the folder object still exists.
    m_pool.reset();
    QSettings settings(PictureFolderMemory::defaultSettingsFile(), QSettings::IniFormat);
    settings.setValue(kSizeKey, size());
}

QStringList frmGaleria::names() const
{
    return lstFotos->names();
}

// Rebuilds the grid from the record, both on opening and when storeOrder() was refused. It deletes
// the items there were, so no pointer to an item may be used after a call that can lead here.
void frmGaleria::fill()
{
    if (m_previews.joinable()) {
        m_stopPreviews = true;
        m_previews.join();
        // Lowered again after the join, or the next preview thread would stop before its first
        // photo.
        m_stopPreviews = false;
    }
    lstFotos->clear();
    // The window opens with a blank card per photo; the previews are read beside it and take their places as they
    // come, so a full gallery opens at once.
    QPixmap blank(lstFotos->iconSize());
    blank.fill(palette().color(QPalette::Base));
    std::vector<std::pair<QString, std::optional<QString>>> previews;
    for (const QString& name : m_session.catalog().galleryNames(m_record)) {
        auto* item = new QListWidgetItem(QIcon(blank), name);
        // The bare name is kept as data because the visible text changes: the first card reads
        // "Portada: " and the name. Lookups and the stored order use this data.
        item->setData(Qt::UserRole, name);
        // A card that accepts no drops makes a dragged photo land between two cards instead of on
        // one.
        item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
        lstFotos->addItem(item);
        // Paths are looked up here, so the thread works on its own list of names and paths and
        // needs neither the catalog nor the folder object.
        previews.emplace_back(name, m_gallery->PreviewPath(name));
    }
    updateButtons();
    m_previewsPending = int(previews.size());
    if (previews.empty()) {
        return;
    }
    m_previews = std::thread([this, previews = std::move(previews), size = lstFotos->iconSize()] {
        for (const auto& [name, path] : previews) {
            // Looked at between photos, so whoever joins the thread waits for one picture at most.
            if (m_stopPreviews) {
                return;
            }
            QImage image = PreviewImage(path, size);
            QMetaObject::invokeMethod(
                this, [this, name, image = std::move(image)] { previewReady(name, image); }, Qt::QueuedConnection);
        }
    });
}

// Runs on the window's thread, once for each preview read. The count goes down even when the photo
// has been deleted meanwhile and has no card any more.
void frmGaleria::previewReady(const QString& name, const QImage& image)
{
    --m_previewsPending;
    if (QListWidgetItem* item = itemFor(name)) {
        item->setIcon(PreviewIcon(image, lstFotos->iconSize()));
    }
}

// Finds a card by its stored name, whatever its text says. Returns null when the photo is no
// longer in the grid, which callers have to expect after deletions and reloads.
QListWidgetItem* frmGaleria::itemFor(const QString& name) const
{
    for (int i = 0; i < lstFotos->count(); ++i) {
        if (lstFotos->item(i)->data(Qt::UserRole).toString() == name) {
            return lstFotos->item(i);
        }
    }
    return nullptr;
}

// Hands the grid's present order to the session as the record's list. Called after each change of
// the list: a drag, an added photo, a deletion or a new cover. As it may reload the grid, callers
// go on with names, not items.
void frmGaleria::storeOrder()
{
    if (!m_session.setGallery(m_record, names())) {
        // The catalog's store did not keep this list (the server is away, or another desk's came first): the
        // window shows what the record holds now, or closes when the vehicle is gone.
        if (m_record >= m_session.catalog().count()) {
            // Queued, so that the caller finishes its own work before the window closes under it.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        fill();
    }
    updateButtons();
}

// Walks the grid from top to bottom, so the names come in gallery order and not in the order they
// were clicked.
QStringList frmGaleria::selectedNames() const
{
    QStringList selected;
    for (int i = 0; i < lstFotos->count(); ++i) {
        if (lstFotos->item(i)->isSelected()) {
            selected.append(lstFotos->item(i)->data(Qt::UserRole).toString());
        }
    }
    return selected;
}

void frmGaleria::updateButtons()
{
    const qsizetype selected = selectedNames().size();
    cmdIzquierda->setEnabled(selected > 0);
    cmdDerecha->setEnabled(selected > 0);
    cmdEliminar->setEnabled(selected > 0);
    cmdPortada->setEnabled(selected == 1);
    // Needs photos but no selection: showLarge() starts at the first one when no card is current.
    cmdVer->setEnabled(lstFotos->count() > 0);
    cmdAgregar->setEnabled(!m_adding);
    for (int i = 0; i < lstFotos->count(); ++i) {
        const QString name = lstFotos->item(i)->data(Qt::UserRole).toString();
        // The texts are written anew for the whole grid, since a move or deletion can put another
        // photo first.
        lstFotos->item(i)->setText(i == 0 ? QStringLiteral("Portada: ") + name : name);
    }
    // During an add this line belongs to the progress text, which a mere change of selection must
    // not overwrite.
    if (!m_adding) {
        lblEstado->setText(QStringLiteral("%1 de %2 fotos").arg(lstFotos->count()).arg(GalleryFolder::MaxPhotos));
    }
}

void frmGaleria::pickFiles()
{
    const QStringList files = m_picker.pickPictures(this);
    if (!files.isEmpty()) {
        addFiles(files);
    }
}

void frmGaleria::addFiles(const QStringList& files)
{
    // One add at a time: the counters, the refusals and the pool serve a single run, so files
    // dropped during another add are ignored.
    if (m_adding || files.isEmpty()) {
        return;
    }
    VehicleCatalog catalog = m_session.catalog();
    const QStringList own = catalog.galleryNames(m_record);
    // Decided before the first photo arrives: a cover is made unasked just for a record with
    // neither gallery photos nor a Foto.
    m_makeCoverOnFirst =
        own.isEmpty() && catalog.read(m_record)[VehicleField::Foto].value_or(QString()).isEmpty();
    // Raised before updateButtons(), which reads it to disable the add button and to leave the
    // progress text alone.
    m_adding = true;
    m_done = 0;
    m_total = int(files.size());
    m_refused.clear();
    prgAgregar->setRange(0, m_total);
    prgAgregar->setValue(0);
    prgAgregar->setVisible(true);
    cmdDetener->setVisible(true);
    cmdDetener->setEnabled(true);
    lblEstado->setText(QStringLiteral("Agregando %1 fotos…").arg(m_total));
    updateButtons();
    if (!m_pool) {
        m_pool = std::make_unique<GalleryPool>(*m_gallery, m_loader);
    }
    // Reports come from the workers' threads; the window handles them on its own, one event each.
    m_pool->Start(
        files,
        own,
        catalog.galleryNamesOfOthers(m_record),
        [this](const GalleryPool::Report& report) {
            // The report is copied into the event, because the reference may be gone by the time
            // the window handles it.
            QMetaObject::invokeMethod(this, [this, report] { photoReady(report); }, Qt::QueuedConnection);
        },
        [this] { QMetaObject::invokeMethod(this, [this] { addingDone(); }, Qt::QueuedConnection); });
}

void frmGaleria::photoReady(const GalleryPool::Report& report)
{
    // Refused, repeated and stopped files count as well, so the bar measures files dealt with: 3
    // added, 1 refused and 1 repeated out of 5 give "5 de 5".
    ++m_done;
    prgAgregar->setValue(m_done);
    lblEstado->setText(QStringLiteral("Agregando fotos: %1 de %2").arg(m_done).arg(m_total));
    switch (report.status) {
    case GalleryPool::Report::Status::Added: {
        auto* item =
            new QListWidgetItem(PreviewIcon(m_gallery->PreviewPath(report.name), lstFotos->iconSize()), report.name);
        item->setData(Qt::UserRole, report.name);
        item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
        lstFotos->addItem(item);
        // The list is stored photo by photo, so stopping halfway leaves the photos added so far in
        // the record.
        storeOrder();
        // Counted after storeOrder(): if the list was refused and the reloaded grid is empty, no
        // cover is started for a photo the record does not hold.
        if (m_makeCoverOnFirst && lstFotos->count() == 1) {
            m_makeCoverOnFirst = false;
            startCover(report.name);
        }
        break;
    }
    case GalleryPool::Report::Status::AlreadyThere:
        m_refused.append(QStringLiteral("«%1» ya está en la galería como «%2».")
                             .arg(QFileInfo(report.file).fileName(), report.name));
        break;
    case GalleryPool::Report::Status::Refused:
        m_refused.append(report.message);
        break;
    case GalleryPool::Report::Status::Stopped:
        break;
    }
}

void frmGaleria::startCover(const QString& name)
{
    VehicleCatalog catalog = m_session.catalog();
    // The Foto as it is now travels with the job, so that coverReady() can tell whether it was
    // changed in the meantime.
    const QString ownFoto = catalog.read(m_record)[VehicleField::Foto].value_or(QString());
    const QStringList fotoOfOthers = catalog.photoNames(m_record);
    if (m_cover.joinable()) {
        // Assigning a new thread to one that is still joinable would end the program.
        m_cover.join();
    }
    // Decoding the web picture and writing the thumbnail would hold the window up for a moment: done beside it, with
    // what it needs copied, the outcome handed back as an event.
    m_cover = std::thread([this, name, ownFoto, fotoOfOthers, gallery = m_gallery.get(), loader = m_loader] {
        std::optional<AttachedPhoto> cover;
        QString error;
        try {
            cover = gallery->MakeCover(name, ownFoto, fotoOfOthers, loader);
        } catch (const RaisedError& e) {
            // An exception leaving a thread function ends the program, so the error is carried
            // back as text and an empty cover stands for failure.
            error = e.description();
        }
        QMetaObject::invokeMethod(
            this, [this, ownFoto, cover, error] { coverReady(ownFoto, cover, error); }, Qt::QueuedConnection);
    });
}

void frmGaleria::coverReady(const QString& ownFoto, const std::optional<AttachedPhoto>& cover, const QString& error)
{
    if (m_cover.joinable()) {
        // Besides freeing the thread, the join makes m_cover no longer joinable, which
        // addingDone() takes as the sign that no cover is pending. finishAdding() may have joined
        // it already, hence the check.
        m_cover.join();
    }
    if (!cover) {
        m_messages.warning(kTitle, error);
    } else {
        // Read again and not taken from the start of the job, so edits made to the record
        // meanwhile are not written over with old values.
        VehicleRecord record = m_session.catalog().read(m_record);
        // Unless the operator chose a cover meanwhile.
        if (record[VehicleField::Foto].value_or(QString()) == ownFoto) {
            record[VehicleField::Foto] = cover->name;
            m_session.writeBack(m_record, record);
            Q_EMIT coverChanged();
        }
    }
    if (m_doneAfterCover) {
        m_doneAfterCover = false;
        // The pool had finished first and its end was put off; it is completed now.
        addingDone();
    }
}

// Ends an add when both the pool and the cover are done, in whichever order. If the cover is still
// pending it just leaves a note, and coverReady() calls it again; m_adding stays true until then.
void frmGaleria::addingDone()
{
    if (m_cover.joinable()) {
        m_doneAfterCover = true;
        return;
    }
    if (m_pool) {
        m_pool->Wait();
    }
    m_adding = false;
    prgAgregar->setVisible(false);
    cmdDetener->setVisible(false);
    updateButtons();
    Q_EMIT addingFinished();
    if (!m_refused.isEmpty()) {
        // Refusals are gathered during the run and shown in one message at the end, instead of one
        // box per file.
        m_messages.warning(kTitle,
                           QStringLiteral("Algunas fotos no se agregaron:\n\n") + m_refused.join(QLatin1Char('\n')));
    }
}

// Only asks the workers to stop. The add counts as running until their last reports are in and
// addingDone() clears m_adding.
void frmGaleria::stopAdding()
{
    if (m_pool && m_adding) {
        m_pool->Stop();
        cmdDetener->setEnabled(false);
        lblEstado->setText(QStringLiteral("Deteniendo…"));
    }
}

void frmGaleria::turnSelected(bool clockwise)
{
    QStringList failed;
    QStringList turned;
    // Photos are turned one by one, and one that fails does not hold back the rest; just those
    // that did turn are reported to the session and drawn again.
    for (const QString& name : selectedNames()) {
        try {
            m_gallery->Turn(name, clockwise);
            turned.append(name);
        } catch (const RaisedError& e) {
            failed.append(e.description());
        }
    }
    if (!m_session.galleryPicturesChanged(m_record, turned)) {
        // Not kept where the catalog is kept (the store told why): turned back, losslessly, as they were.
        for (const QString& name : turned) {
            try {
                // A quarter turn the other way restores the file: clockwise is undone by
                // counterclockwise.
                m_gallery->Turn(name, !clockwise);
            } catch (const RaisedError& e) {
                failed.append(e.description());
            }
        }
    }
    for (const QString& name : turned) {
        if (QListWidgetItem* item = itemFor(name)) {
            // Read from the file again, so the card is right both for a turn that was kept and for
            // one that was taken back.
            item->setIcon(PreviewIcon(m_gallery->PreviewPath(name), lstFotos->iconSize()));
        }
    }
    if (!failed.isEmpty()) {
        m_messages.warning(kTitle, failed.join(QLatin1Char('\n')));
    }
}

void frmGaleria::deleteSelected()
{
    const QStringList selected = selectedNames();
    if (selected.isEmpty()) {
        return;
    }
    const QString question = selected.size() == 1
                                 ? QStringLiteral("¿Eliminar la foto «%1» de la galería?").arg(selected.constFirst())
                                 : QStringLiteral("¿Eliminar las %1 fotos elegidas de la galería?").arg(selected.size());
    // The answer is the position of the button in the list: 0 is "Eliminar", anything else leaves
    // the photos alone.
    if (m_messages.ask(kTitle, question, {QStringLiteral("&Eliminar"), QStringLiteral("&Cancelar")}, 1, 1) != 0) {
        return;
    }
    for (const QString& name : selected) {
        // Deleting a QListWidgetItem also takes it out of the grid, and deleting null does nothing
        // if the name has no card.
        delete itemFor(name);
    }
    storeOrder();
    // The files come after the list, so the record stops naming a photo before its file goes.
    // names() is read after storeOrder(): if the list was refused, the reloaded names are among
    // those handed over as in use.
    m_gallery->Remove(selected, m_session.catalog().galleryNamesOfOthers(m_record) + names());
}

// The operator's own choice of cover, made on the window's thread, unlike startCover(). The grid
// is reordered after the cover has been made, so an error leaves the order as it was.
void frmGaleria::makeCover()
{
    const QStringList selected = selectedNames();
    if (selected.size() != 1) {
        return;
    }
    QListWidgetItem* item = itemFor(selected.constFirst());
    VehicleCatalog catalog = m_session.catalog();
    VehicleRecord record = catalog.read(m_record);
    try {
        const AttachedPhoto cover = m_gallery->MakeCover(
            selected.constFirst(), record[VehicleField::Foto].value_or(QString()), catalog.photoNames(m_record), m_loader);
        record[VehicleField::Foto] = cover.name;
        m_session.writeBack(m_record, record);
    } catch (const RaisedError& e) {
        m_messages.warning(kTitle, e.description());
        return;
    }
    // takeItem() releases the card without deleting it, so the same item can go in at the top. It
    // is made current before storeOrder(), which may replace the cards.
    lstFotos->insertItem(0, lstFotos->takeItem(lstFotos->row(item)));
    lstFotos->setCurrentItem(item);
    storeOrder();
    Q_EMIT coverChanged();
}

void frmGaleria::showLarge()
{
    if (lstFotos->count() == 0) {
        return;
    }
    QStringList paths;
    for (const QString& name : names()) {
        // A photo without a web picture gives an empty path and is not skipped, so positions in
        // the large view match the rows of the grid.
        paths.append(m_gallery->WebPath(name).value_or(QString()));
    }
    frmFotoGrande large(paths, std::max(0, lstFotos->currentRow()), this);
    large.exec();
    // Brings the grid to the photo the operator was looking at last.
    lstFotos->setCurrentRow(large.shown());
}

// Winds up an add at once and leaves nothing running. Called from each way out of the window; with
// no add under way it has nothing to stop, so a second call does no harm.
void frmGaleria::finishAdding()
{
    // The photos being made are left; those already stored must still reach the record, or their files would be
    // listed nowhere: their reports are waiting in the event queue.
    stopAdding();
    if (m_pool) {
        m_pool->Wait();
    }
    // The reports first (the first photo may start the cover), then the cover's own.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (m_cover.joinable()) {
        m_cover.join();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

// Closing by the window frame comes through here, while Escape and the Close button go straight to
// reject(); both must finish the add before the dialog ends.
void frmGaleria::closeEvent(QCloseEvent* event)
{
    finishAdding();
    QDialog::closeEvent(event);
}

void frmGaleria::reject()
{
    finishAdding();
    QDialog::reject();
}
