#pragma once

#include "GalleryPool.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class CatalogSession;
class FilePicker;
class GalleryFolder;
class GalleryGrid;
class MessageBox;
class PictureLoader;
class QImage;
class QLabel;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
struct AttachedPhoto;

// "Fotos del vehículo": the gallery of one record as a grid of previews, the first one the cover. The operator adds
// pictures (file dialog, several at once, or dropped from the file manager), which are made on worker threads and
// appear one by one while the window stays usable; drags them into order; turns, deletes, makes one the cover; and
// looks at them large. Every change goes into the catalog document at once (the files into the gallery folder);
// "Guardar" writes the catalog as for any other change.
class frmGaleria : public QDialog
{
    Q_OBJECT
public:
    frmGaleria(CatalogSession& session,
               int record,
               MessageBox& messages,
               FilePicker& picker,
               std::shared_ptr<PictureLoader> loader,
               QWidget* parent = nullptr);
    ~frmGaleria() override;

    // Starts adding the picture files, as the file dialog and a drop do.
    void addFiles(const QStringList& files);
    // Whether pictures are being added.
    bool isAdding() const { return m_adding; }
    // Asks the workers to stop ("Detener").
    void stopAdding();
    // The record's photo names, in the order shown.
    QStringList names() const;
    GalleryGrid* grid() const { return lstFotos; }
    // How many previews of the opened gallery are still being read.
    int previewsPending() const { return m_previewsPending; }

Q_SIGNALS:
    // The record's Foto changed (a new cover).
    void coverChanged();
    // Every picture of an add is done (added, refused or stopped).
    void addingFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void finishAdding();
    void fill();
    void previewReady(const QString& name, const QImage& image);
    QListWidgetItem* itemFor(const QString& name) const;
    void storeOrder();
    void photoReady(const GalleryPool::Report& report);
    void addingDone();
    void startCover(const QString& name);
    void coverReady(const QString& ownFoto, const std::optional<AttachedPhoto>& cover, const QString& error);
    void pickFiles();
    void turnSelected(bool clockwise);
    void deleteSelected();
    void makeCover();
    void showLarge();
    void updateButtons();
    QStringList selectedNames() const;

    CatalogSession& m_session;
    int m_record;
    MessageBox& m_messages;
    FilePicker& m_picker;
    std::shared_ptr<PictureLoader> m_loader;
    std::unique_ptr<GalleryFolder> m_gallery;
    std::unique_ptr<GalleryPool> m_pool;
    bool m_adding = false;
    int m_done = 0;
    int m_total = 0;
    QStringList m_refused;
    bool m_makeCoverOnFirst = false;
    // Makes the vehicle's photo from the first photo of an add, off the window's thread; the add is over when it is.
    std::thread m_cover;
    bool m_doneAfterCover = false;
    // Reads the previews of the opened gallery.
    std::thread m_previews;
    std::atomic<bool> m_stopPreviews{false};
    int m_previewsPending = 0;

    GalleryGrid* lstFotos;
    QPushButton* cmdAgregar;
    QPushButton* cmdIzquierda;
    QPushButton* cmdDerecha;
    QPushButton* cmdPortada;
    QPushButton* cmdEliminar;
    QPushButton* cmdVer;
    QProgressBar* prgAgregar;
    QPushButton* cmdDetener;
    QLabel* lblEstado;
};
