/*
 * Shows one picture of a list at a time, scaled down to the room the window leaves it. The buttons
 * and the arrow keys both go through showPhoto(), which limits the index, reads the file, updates
 * the texts and buttons and ends in fit(). The picture is kept at full size in m_picture, so
 * resizing the window calls fit() alone and scales from the original without reading the file
 * again. The caller can ask shown() afterwards where the operator stopped.
 */
#include "frmFotoGrande.h"

#include "PictureFolderMemory.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

frmFotoGrande::frmFotoGrande(QStringList paths, int shown, QWidget* parent)
    : QDialog(parent)
    , m_paths(std::move(paths))
    , m_picture(new QPixmap)
    , lblFoto(new QLabel(this))
    , lblPosicion(new QLabel(this))
    , cmdAnterior(new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), QStringLiteral("&Anterior"), this))
    , cmdSiguiente(new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QStringLiteral("&Siguiente"), this))
{
    setObjectName(QStringLiteral("frmFotoGrande"));
    lblFoto->setObjectName(QStringLiteral("lblFoto"));
    lblFoto->setAlignment(Qt::AlignCenter);
    lblFoto->setMinimumSize(320, 240);
    // The label must not ask for the size of its pixmap: otherwise each picture set by fit() would
    // hold the window at that size and it could not be made smaller. The minimum size above still
    // holds.
    lblFoto->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    lblFoto->setStyleSheet(QStringLiteral("background: black;"));
    cmdAnterior->setObjectName(QStringLiteral("cmdAnterior"));
    cmdSiguiente->setObjectName(QStringLiteral("cmdSiguiente"));
    // The arrow keys move between photos; the buttons must not take them for focus moves.
    cmdAnterior->setFocusPolicy(Qt::NoFocus);
    cmdSiguiente->setFocusPolicy(Qt::NoFocus);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cmdAnterior, &QPushButton::clicked, this, [this] { showPhoto(m_shown - 1); });
    connect(cmdSiguiente, &QPushButton::clicked, this, [this] { showPhoto(m_shown + 1); });

    auto* row = new QHBoxLayout;
    row->addWidget(cmdAnterior);
    row->addWidget(lblPosicion, 1, Qt::AlignCenter);
    row->addWidget(cmdSiguiente);
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFoto, 1);
    layout->addLayout(row);

    const QSettings settings(PictureFolderMemory::defaultSettingsFile(), QSettings::IniFormat);
    resize(settings.value(QStringLiteral("galeria/tamano_foto_grande"), QSize(1000, 720)).toSize());
    showPhoto(shown);
}

frmFotoGrande::~frmFotoGrande()
{
    QSettings settings(PictureFolderMemory::defaultSettingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("galeria/tamano_foto_grande"), size());
    // The pixmap is no QObject and has no parent to free it, so the window deletes it itself.
    delete m_picture;
}

void frmFotoGrande::showPhoto(int index)
{
    if (m_paths.isEmpty()) {
        return;
    }
    // Steps past either end stay on the last photo there: with 5 photos, index 5 becomes 4 and -1
    // becomes 0. The clamp needs at least one path, hence the return above.
    m_shown = std::clamp(index, 0, int(m_paths.size()) - 1);
    QImageReader reader(m_paths[m_shown]);
    const QImage image = reader.read();
    *m_picture = QPixmap::fromImage(image);
    // A file that cannot be read keeps its place in the count, so the operator can still step past
    // it.
    lblPosicion->setText(image.isNull() ? QStringLiteral("%1 de %2: no se pudo abrir la foto")
                                              .arg(m_shown + 1)
                                              .arg(m_paths.size())
                                        : QStringLiteral("%1 de %2").arg(m_shown + 1).arg(m_paths.size()));
    setWindowTitle(QStringLiteral("Foto %1 de %2").arg(m_shown + 1).arg(m_paths.size()));
    cmdAnterior->setEnabled(m_shown > 0);
    cmdSiguiente->setEnabled(m_shown + 1 < m_paths.size());
    fit();
}

void frmFotoGrande::fit()
{
    if (m_picture->isNull()) {
        lblFoto->clear();
        return;
    }
    // Never enlarged: a small picture shown bigger would only look worse.
    const QSize room = lblFoto->size().boundedTo(m_picture->size());
    // A 1600x1200 picture in a 1000x700 label comes out at 933x700; a 400x300 one has room for
    // just 400x300 and stays as it is.
    lblFoto->setPixmap(m_picture->scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void frmFotoGrande::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        showPhoto(m_shown - 1);
        return;
    case Qt::Key_Right:
        showPhoto(m_shown + 1);
        return;
    default:
        // Other keys must reach QDialog, which closes the window on Escape.
        QDialog::keyPressEvent(event);
    }
}

void frmFotoGrande::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fit();
}
