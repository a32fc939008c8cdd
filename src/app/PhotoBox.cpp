/*
 * Keeps a picture and the box's size in twips, and paints the one into the other. While stretching
 * is off, setPicture fits the box to the picture through setSizeTwips; paintEvent reads the same
 * flag to choose between scaling and drawing at the corner.
 */
#include "PhotoBox.h"

#include "PictureFit.h"

#include <QPainter>

PhotoBox::PhotoBox(QWidget* parent, const QRect& designedTwips)
    : QWidget(parent)
{
    const QSize topLeft = PictureFit::toPixels(QSizeF(designedTwips.left(), designedTwips.top()));
    move(topLeft.width(), topLeft.height());
    setSizeTwips(QSizeF(designedTwips.size()));
}

void PhotoBox::setPicture(const QImage& picture, QSize pictureSize)
{
    m_picture = picture;
    m_pictureSize = m_picture.isNull() ? QSize() : (pictureSize.isEmpty() ? m_picture.size() : pictureSize);
    if (!m_stretch && !m_picture.isNull()) {
        // 3300 / 15 is 220 pixels a side. A picture of 880 x 440 is scaled to 220 x 110 and the
        // box becomes 3300 x 1650 twips; a smaller one is not enlarged.
        const double largest = PictureFit::FitTwips / 15.0;
        QSizeF own(m_pictureSize);
        if (own.width() > largest || own.height() > largest) {
            own.scale(largest, largest, Qt::KeepAspectRatio);
        }
        setSizeTwips(own * 15.0);
    }
    update();
}

void PhotoBox::setStretch(bool on)
{
    m_stretch = on;
    update();
}

void PhotoBox::setSizeTwips(const QSizeF& size)
{
    m_sizeTwips = size;
    resize(PictureFit::toPixels(size));
}

void PhotoBox::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull()) {
        return;
    }
    QPainter painter(this);
    if (m_stretch) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_picture);
    } else {
        painter.drawImage(QPoint(0, 0), m_picture);
    }
}

void PhotoBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}
