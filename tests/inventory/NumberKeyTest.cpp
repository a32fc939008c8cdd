/*
 * Checks how free-form amounts become a number: grouping marks, currency, units and a minus sign
 * are dropped, and text without a digit gives no value instead of 0.
 */
#include "NumberKey.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(NumberKeyTest, ReadsTheDigitsOfFreeFormAmounts)
{
    // Digits after a decimal comma are cut, so "$ 1.500,50" gives 1500; an overlong run of digits
    // ends at eighteen nines, which still fits a qint64.
    const std::pair<const char*, qint64> cases[] = {
        {"$ 38.900.000", 38'900'000},
        {"86.400", 86'400},
        {"86.400 km", 86'400},
        {"1.2.3", 123},
        {"0", 0},
        {"$ 1.500,50", 1'500},
        {"1.500,5", 1'500},
        // Three digits after a comma are a thousands group written the other way.
        {"38,900,000", 38'900'000},
        {"-5", 5},
        {"99999999999999999999999", 999'999'999'999'999'999},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NumberKey::fromText(QString::fromUtf8(text)), value);
    }
}

TEST(NumberKeyTest, TextWithoutDigitsHasNoValue)
{
    for (const char* text : {"", "N/A", "consultar", " . "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NumberKey::fromText(QString::fromUtf8(text)), std::nullopt);
    }
}

} // namespace
