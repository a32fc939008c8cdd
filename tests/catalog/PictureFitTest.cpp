/*
 * Compares PictureFit::fit with worked sizes for several proportions, and checks the conversion of
 * sizes in twips to whole pixels.
 */
#include "PictureFit.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureFitTest, FitsByProportionsAndCapsTheHeight)
{
    struct Case
    {
        const char* name;
        QSize picture;
        QSizeF box;
        QSizeF expected;
    };
    const QSizeF designed(3255, 2535);
    // For an oblong picture the longer side becomes 3300 and the other follows: 1600 × 900 gives
    // 3300 × 900 / 1600 = 1856.25. The height is then cut to 2500 without touching the width, so
    // 120 × 100 goes from 3300 × 2750 to 3300 × 2500.
    const Case cases[] = {
        {"3:4 upright", {1200, 1600}, designed, {2475, 2500}},
        {"tall 1:3", {100, 300}, designed, {1100, 2500}},
        {"4:3 wide", {640, 480}, designed, {3300, 2475}},
        {"16:9 wide", {1600, 900}, designed, {3300, 1856.25}},
        {"1.2:1 wide, squeezed", {120, 100}, designed, {3300, 2500}},
        {"square keeps the box", {500, 500}, {2000, 1800}, {2000, 1800}},
        {"square first picture, capped", {300, 300}, {4500, 4500}, {4500, 2500}},
        {"empty picture", {0, 0}, {2000, 1800}, {2000, 1800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF fitted = PictureFit::fit(c.picture, c.box);
        EXPECT_DOUBLE_EQ(fitted.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(fitted.height(), c.expected.height());
    }
}

TEST(PictureFitTest, ConvertsTwipsToRoundedPixels)
{
    // At 15 twips to the pixel, 1856.25 / 15 = 123.75 rounds to 124.
    EXPECT_EQ(PictureFit::toPixels({3300, 1856.25}), QSize(220, 124));
    EXPECT_EQ(PictureFit::toPixels({2475, 2500}), QSize(165, 167));
}

} // namespace
