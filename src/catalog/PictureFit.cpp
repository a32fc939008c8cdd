/*
 * Computes the photo box's size in twips from the picture's proportions and converts twips to
 * pixels.
 */
#include "PictureFit.h"

#include <cmath>

namespace PictureFit {

QSizeF fit(const QSize& picture, const QSizeF& boxTwips)
{
    const double w = picture.width();
    const double h = picture.height();
    if (w <= 0 || h <= 0) {
        return boxTwips;
    }
    QSizeF box = boxTwips;
    if (h > w) {
        box = QSizeF(w / h * FitTwips, FitTwips);
    } else if (w > h) {
        box = QSizeF(FitTwips, h / w * FitTwips);
    }
    // The cap does not rescale the width: a 600x800 picture gives 2475x3300, then 2475x2500.
    if (box.height() > MaxHeightTwips) {
        box.setHeight(MaxHeightTwips);
    }
    return box;
}

QSize toPixels(const QSizeF& twips)
{
    return QSize(static_cast<int>(std::lround(twips.width() / 15.0)),
                 static_cast<int>(std::lround(twips.height() / 15.0)));
}

} // namespace PictureFit
