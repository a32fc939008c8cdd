#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>

// The photo box: shows one picture. Until stretching is switched on, a picture put into it gives the box the
// picture's own size; once stretching is on, the box keeps its size and draws the picture scaled to fill it.
// The top-left corner never moves. Sizes are kept in twips so that repeated fits do not drift.
class PhotoBox : public QWidget
{
    Q_OBJECT
public:
    // designedTwips: the box's place and size as designed, in twips.
    PhotoBox(QWidget* parent, const QRect& designedTwips);

    // Shows the picture (a null image clears the box; the size stays).
    void setPicture(const QImage& picture);
    void clearPicture() { setPicture(QImage()); }
    const QImage& picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isNull(); }

    bool stretch() const { return m_stretch; }
    void setStretch(bool on);

    QSizeF sizeTwips() const { return m_sizeTwips; }
    void setSizeTwips(const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    bool m_stretch = false;
    QSizeF m_sizeTwips;
};
