#include "SoldFlag.h"

#include <gtest/gtest.h>

namespace {

TEST(SoldFlagTest, OnlyAnExactNoIsUnsold)
{
    const std::pair<const char*, bool> cases[] = {
        {"No", false}, {"Si", true}, {"no", true}, {"NO", true}, {"", true}, {" No", true}, {"vendido", true}};
    for (const auto& [text, checked] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SoldFlag::isChecked(QString::fromUtf8(text)), checked);
    }
}

TEST(SoldFlagTest, WritesSiOrNo)
{
    EXPECT_EQ(SoldFlag::toText(true), "Si");
    EXPECT_EQ(SoldFlag::toText(false), "No");
    // A lower-case "no" shows as sold, so writing it back stores "Si".
    EXPECT_EQ(SoldFlag::toText(SoldFlag::isChecked("no")), "Si");
}

} // namespace
