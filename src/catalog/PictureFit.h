#pragma once

#include <QSize>
#include <QSizeF>

// Fits the photo box to the proportions of its picture. Sizes are in twips (15 to the pixel).
namespace PictureFit {

// The long side of a fitted picture, and the most the box may be high.
constexpr double FitTwips = 3300.0;
constexpr double MaxHeightTwips = 2500.0;

// The box size for a picture of the given proportions (any unit; only the ratio counts): an upright picture
// gets 3300 high, a wide one 3300 wide, a square one keeps the box's size; then the height is capped at 2500
// and the width left as it is. An empty picture size leaves the box as it is.
QSizeF fit(const QSize& picture, const QSizeF& boxTwips);
// Twips to whole pixels (rounded).
QSize toPixels(const QSizeF& twips);

} // namespace PictureFit
