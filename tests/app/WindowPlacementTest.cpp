/*
 * Feeds WindowPlacement::beside a table of screens and main window frames and compares the
 * rectangle it returns for the list with the expected one. The cases run from a screen with room
 * for the whole list to screens where it must shrink, overlap or move. Each result must also lie
 * within the screen.
 */
#include "WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacementTest, BesideTheMainWindowWithoutCoveringItWheneverTheScreenAllows)
{
    // The main window's frame, 569 wide, centred on each screen; the list wants 960 × 560 and needs 420.
    const auto centred = [](int screenWidth) { return QRect((screenWidth - 569) / 2, 120, 569, 600); };
    // QRect::right() is left + width - 1, so the first free column is right() + 1. Centred on 1920
    // the frame spans 675 to 1243, leaving 675 columns on the left and 676 on the right: the list
    // takes 676. On 1366 the larger side has 399, below the minimum of 420, so the list starts at
    // 1366 - 420 = 946.
    const struct
    {
        const char* name;
        QRect room;
        QRect main;
        QRect expected;
    } cases[] = {
        {"wide screen: to the right, whole",
         QRect(0, 0, 2560, 1400),
         centred(2560),
         QRect(centred(2560).right() + 1, 120, 960, 560)},
        {"main window far right: to the left, whole",
         QRect(0, 0, 1920, 1040),
         QRect(1300, 100, 569, 600),
         QRect(340, 100, 960, 560)},
        {"1920: narrowed to the right-hand room",
         QRect(0, 0, 1920, 1040),
         centred(1920),
         QRect(centred(1920).right() + 1, 120, 1920 - centred(1920).right() - 1, 560)},
        {"1366: as narrow as it may be, covering the main window's edge only",
         QRect(0, 0, 1366, 728),
         centred(1366),
         QRect(946, 120, 420, 560)},
        {"main window moved left on 1280: the wider side",
         QRect(0, 0, 1280, 760),
         QRect(40, 60, 569, 600),
         QRect(609, 60, 671, 560)},
        {"second screen to the right of the first",
         QRect(1920, 0, 1280, 1000),
         QRect(1960, 60, 569, 600),
         QRect(2529, 60, 671, 560)},
        {"1024, left side a pixel narrower: at the right edge",
         QRect(0, 0, 1024, 740),
         centred(1024),
         QRect(604, 120, 420, 560)},
        {"the list may be no narrower than the screen",
         QRect(0, 0, 400, 740),
         QRect(0, 0, 300, 300),
         QRect(0, 0, 400, 560)},
        {"short screen: moved up, as tall as the screen",
         QRect(0, 0, 2560, 500),
         QRect(100, 200, 569, 300),
         QRect(669, 0, 960, 500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = WindowPlacement::beside(c.main, QSize(960, 560), 420, c.room);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(c.room.contains(placed));
    }
}

} // namespace
