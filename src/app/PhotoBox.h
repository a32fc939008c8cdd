#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>

// The photo box: shows one picture. Until stretching is switched on, a picture put into it gives the box the
// picture's own size (never more than the largest fitted size, 3300 twips a side, so a big first photo cannot
// cover the window); once stretching is on, the box keeps its size and draws the picture scaled to fill it.
// The top-left corner never moves. Sizes are kept in twips so that repeated fits do not drift.
class PhotoBox : public QWidget
{
    Q_OBJECT
public:
    // designedTwips: the box's place and size as designed, in twips.
    PhotoBox(QWidget* parent, const QRect& designedTwips);

    // Pixels worth keeping of a picture shown in the box: twice its largest fitted side, sharp on dense screens.
    static QSize largestPictureSize() { return QSize(440, 440); }

    // Shows the picture (a null image clears the box; the size stays). pictureSize: the size of the picture the
    // image stands for, when the image is a reduced copy of it; empty means the image's own size.
    void setPicture(const QImage& picture, QSize pictureSize = QSize());
    void clearPicture() { setPicture(QImage()); }
    const QImage& picture() const { return m_picture; }
    // Size of the picture shown, in its own pixels (what the box is fitted to); empty when there is none.
    QSize pictureSize() const { return m_pictureSize; }
    bool hasPicture() const { return !m_picture.isNull(); }

    bool stretch() const { return m_stretch; }
    void setStretch(bool on);

    QSizeF sizeTwips() const { return m_sizeTwips; }
    void setSizeTwips(const QSizeF& size);

Q_SIGNALS:
    // The operator double-clicked the box (it opens the vehicle's gallery).
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    QSize m_pictureSize;
    bool m_stretch = false;
    QSizeF m_sizeTwips;
};
