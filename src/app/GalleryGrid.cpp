/*
 * Shows the gallery's previews in a wrapping grid and tells two kinds of drop apart. localFiles
 * decides: files dragged in from another program are accepted as a copy and only announced through
 * filesDropped, while other drags go to QListWidget, which moves the items itself. The grid never
 * adds photos on its own.
 */
#include "GalleryGrid.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

GalleryGrid::GalleryGrid(QWidget* parent)
    : QListWidget(parent)
{
    // A wrapping row of previews: in this mode a drag moves the photo in the list, not just on the screen.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setIconSize(QSize(160, 120));
    setGridSize(QSize(176, 150));
    setSpacing(4);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setAcceptDrops(true);
}

void GalleryGrid::initViewItemOption(QStyleOptionViewItem* option) const
{
    QListWidget::initViewItemOption(option);
    // A card per photo, the name under the preview, as icon mode draws it.
    option->decorationPosition = QStyleOptionViewItem::Top;
    option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    option->textElideMode = Qt::ElideMiddle;
}

QStringList GalleryGrid::names() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i) {
        // The name is taken from the item's user data, not from its caption, so whoever fills the
        // grid must set Qt::UserRole.
        names.append(item(i)->data(Qt::UserRole).toString());
    }
    return names;
}

QStringList GalleryGrid::localFiles(const QDropEvent* event)
{
    QStringList paths;
    // A source is set only for drags begun inside this program, so the grid's own moves give an
    // empty list.
    if (event->source() != nullptr || !event->mimeData()->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

void GalleryGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localFiles(event).isEmpty()) {
        // Copy, so that the file manager does not treat the drop as a move and remove its files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QListWidget::dragEnterEvent(event);
}

void GalleryGrid::dragMoveEvent(QDragMoveEvent* event)
{
    // Accepted here too, since the list's internal move mode would refuse drags from outside.
    if (!localFiles(event).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QListWidget::dragMoveEvent(event);
}

void GalleryGrid::dropEvent(QDropEvent* event)
{
    if (const QStringList paths = localFiles(event); !paths.isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        Q_EMIT filesDropped(paths);
        return;
    }
    // A photo dropped back in its old place leaves the names equal, and no signal is sent.
    const QStringList before = names();
    QListWidget::dropEvent(event);
    if (names() != before) {
        Q_EMIT reordered();
    }
}
