/*
 * Checks the arithmetic on packed colours and the lookup of system colour references. Red sits in
 * the lowest byte, then green, then blue. Most comparisons go through a text form so that a
 * failure prints channels, while direct comparisons cover the whole value. Lookups use a fixed
 * table, except in the last test, which replaces the application palette for a while.
 */
#include "ColorValue.h"

#include "FixedSystemColors.h"
#include "PaletteSystemColors.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

// The expected blue fits a move of blue * amount / 192: 100 * 48 / 192 is 25, which gives 125. The
// move is truncated before it is added, so -12.5 becomes -12 and blue ends at 88.
TEST(ColorValue, ShiftColorMovesRedAndGreenByTheAmountAndBlueInProportion)
{
    struct Case
    {
        ColorValue color;
        int amount;
        ColorValue expected;
    };
    // clang-format off
    const Case cases[] = {
        {ColorRGB(200, 100, 100), -24, ColorRGB(176, 76, 88)},   // blue: 100 - 12.5, truncated toward zero
        {ColorRGB(200, 100, 100),  48, ColorRGB(248, 148, 125)},
        {ColorRGB(250, 250, 250),  48, ColorRGB(255, 255, 255)}, // limited to 255
        {ColorRGB(10, 20, 10),    -48, ColorRGB(0, 0, 8)},       // limited to 0; blue 10 - 2.5 -> 8
        {ColorRGB(0, 0, 0),        16, ColorRGB(16, 16, 0)},     // blue moves only in proportion to itself
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(Rgb(c.color) + " by " + std::to_string(c.amount));
        EXPECT_EQ(Rgb(ShiftColor(c.color, c.amount)), Rgb(c.expected));
    }
}

// Unlike ShiftColor, this adds the full amount to blue as well: 100 becomes 108. Green would reach
// 258 and stops at 255.
TEST(ColorValue, LightenRaisesEveryChannelUpTo255)
{
    EXPECT_EQ(Rgb(LightenColor(ColorRGB(10, 250, 100), 8)), Rgb(ColorRGB(18, 255, 108)));
}

TEST(ColorValue, TranslateColorResolvesSystemReferencesThroughTheTable)
{
    const FixedSystemColors colors;
    // Values up to and including 0xFFFFFF are plain colours and pass through unchanged.
    EXPECT_EQ(TranslateColor(0x00123456, colors), 0x00123456u);
    EXPECT_EQ(TranslateColor(0x00FFFFFF, colors), 0x00FFFFFFu);
    EXPECT_EQ(Rgb(TranslateColor(0x8000000D, colors)), Rgb(ColorRGB(10, 36, 106)));
    // Any value above 0xFFFFFF names the system colour of its low 24 bits.
    EXPECT_EQ(Rgb(TranslateColor(0x0100000F, colors)), Rgb(ColorRGB(200, 196, 188)));
    EXPECT_EQ(TranslateColor(0x80000063, colors), 0u); // an index the table does not know
}

TEST(ColorValue, PaletteTableFollowsTheApplicationPalette)
{
    // The palette is shared by the whole process, so it is put back at the end. The checks before
    // that are EXPECTs, which carry on after a failure and so still reach the restore.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(1, 2, 3));
    palette.setColor(QPalette::Active, QPalette::Button, QColor(4, 5, 6));
    palette.setColor(QPalette::Active, QPalette::Shadow, QColor(7, 8, 9));
    QApplication::setPalette(palette);

    const PaletteSystemColors colors;
    EXPECT_EQ(Rgb(colors.SysColor(13)), Rgb(ColorRGB(1, 2, 3)));
    EXPECT_EQ(Rgb(colors.SysColor(15)), Rgb(ColorRGB(4, 5, 6)));
    EXPECT_EQ(Rgb(colors.SysColor(21)), Rgb(ColorRGB(7, 8, 9)));
    // Indexes with no palette role, negative ones included, give 0.
    EXPECT_EQ(colors.SysColor(31), 0u);
    EXPECT_EQ(colors.SysColor(-1), 0u);
    QApplication::setPalette(saved);
}
