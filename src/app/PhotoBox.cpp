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

void PhotoBox::setPicture(const QImage& picture)
{
    m_picture = picture;
    if (!m_stretch && !m_picture.isNull()) {
        setSizeTwips(QSizeF(m_picture.width() * 15.0, m_picture.height() * 15.0));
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
