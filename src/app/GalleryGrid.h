#pragma once

#include <QListWidget>
#include <QStringList>

// The gallery window's grid of previews: the operator reorders them by dragging, and drops picture files from the
// file manager on it to add them.
class GalleryGrid : public QListWidget
{
    Q_OBJECT
public:
    explicit GalleryGrid(QWidget* parent = nullptr);

    // The photos' names, in the order shown.
    QStringList names() const;

Q_SIGNALS:
    // Files dropped from outside the grid, as local paths.
    void filesDropped(const QStringList& paths);
    // The operator dragged photos into another order.
    void reordered();

protected:
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static QStringList localFiles(const QDropEvent* event);
};
