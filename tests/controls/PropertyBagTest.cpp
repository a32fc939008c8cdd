/*
 * Checks how a PropertyBag stores and reads values. A write is kept only if the value differs from
 * the absent value passed with it, and a typed read returns its fallback when the entry is missing
 * or unusable. The two sides therefore have to use the same absent value, or a property left out
 * on writing would come back changed.
 */
#include "PropertyBag.h"

#include <gtest/gtest.h>

TEST(PropertyBag, WritesOnlyValuesThatDifferFromTheirAbsentValueInWriteOrder)
{
    PropertyBag bag;
    bag.WriteProperty("Caption", QStringLiteral("&Nuevo"), QStringLiteral("cmdNuevo"));
    bag.WriteProperty("ButtonStyle", 2, 2);
    bag.WriteProperty("BEVEL", 3, 1);
    // An invalid QVariant with no absent value given is not stored, which is how a missing picture
    // leaves no key.
    bag.WriteProperty("Picture", QVariant());
    EXPECT_EQ(bag.Keys(), QStringList({"Caption", "BEVEL"}));

    // Writing the absent value again removes an earlier value: the read gives the same either way.
    bag.WriteProperty("Caption", QStringLiteral("cmdNuevo"), QStringLiteral("cmdNuevo"));
    EXPECT_EQ(bag.Keys(), QStringList({"BEVEL"}));
    EXPECT_FALSE(bag.Contains("Caption"));
}

// Each fallback differs from the expected result, so a read that ignored the entry would fail.
// Reads accept some related types: 12.0 as a whole number, the text "False" and the number 0 as
// false.
TEST(PropertyBag, TypedReadsReturnStoredValues)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    const PropertyBag bag(QVariantMap{
        {"Int", 70000},
        {"Short", -5},
        {"Whole", 12.0},
        {"Bool", true},
        {"BoolText", QStringLiteral("False")},
        {"Number", 0},
        {"Color", QVariant::fromValue<uint>(0x8000000A)},
        {"SignedColor", qint32(-2147483638)}, // 0x8000000A as a signed 32-bit value
        {"Text", QStringLiteral("./a.wav")},
        {"Picture", QVariant::fromValue(ButtonPicture())},
        {"Font", font},
    });
    EXPECT_EQ(bag.ReadInt32("Int", 0), 70000);
    EXPECT_EQ(bag.ReadInt16("Short", 0), -5);
    EXPECT_EQ(bag.ReadInt32("Whole", 0), 12);
    EXPECT_TRUE(bag.ReadBool("Bool", false));
    EXPECT_FALSE(bag.ReadBool("BoolText", true));
    EXPECT_FALSE(bag.ReadBool("Number", true));
    EXPECT_EQ(bag.ReadColor("Color", 0), 0x8000000Au);
    // Adding 2 to the power 32 to -2147483638 gives 2147483658, which is 0x8000000A, so signed and
    // unsigned forms name the same colour.
    EXPECT_EQ(bag.ReadColor("SignedColor", 0), 0x8000000Au);
    EXPECT_EQ(bag.ReadString("Text", QString()), QStringLiteral("./a.wav"));
    // An empty picture still counts as a stored value.
    ASSERT_TRUE(bag.ReadPicture("Picture").has_value());
    EXPECT_TRUE(bag.ReadPicture("Picture")->IsEmpty());
    EXPECT_EQ(bag.ReadFont("Font", QFont()).family(), QStringLiteral("Arial"));
}

TEST(PropertyBag_error, MissingOrUnusableValuesGiveTheAbsentValue)
{
    const PropertyBag bag(QVariantMap{
        {"Text", QStringLiteral("12")},
        {"Huge", 1e20},
        {"Fraction", 3.5},
        {"TooBigForShort", 40000},
        {"TooBigForLong", qint64(1) << 40},
        {"Maybe", QStringLiteral("maybe")},
        {"Number", 5},
        {"NotANumber", std::numeric_limits<double>::quiet_NaN()},
        {"Font", QStringLiteral("Arial")},
    });
    EXPECT_EQ(bag.ReadInt32("Missing", 7), 7);
    // Text is not parsed as a number, so "12" gives the fallback and not 12.
    EXPECT_EQ(bag.ReadInt32("Text", 7), 7);
    EXPECT_EQ(bag.ReadInt32("Huge", 7), 7);
    // A fraction is refused rather than rounded, whereas 12.0 is accepted as whole.
    EXPECT_EQ(bag.ReadInt32("Fraction", 7), 7);
    EXPECT_EQ(bag.ReadInt32("NotANumber", 7), 7);
    // The low 32 bits of this value are all zero, so plain truncation would give 0 instead of 7.
    EXPECT_EQ(bag.ReadInt32("TooBigForLong", 7), 7);
    // 40000 fits 32 bits but is above 32767, the 16-bit limit.
    EXPECT_EQ(bag.ReadInt16("TooBigForShort", 7), 7);
    EXPECT_EQ(bag.ReadColor("TooBigForLong", 0x8000000F), 0x8000000Fu);
    EXPECT_EQ(bag.ReadColor("Text", 0x8000000F), 0x8000000Fu);
    // Reading the same word with both fallbacks shows that the fallback is returned, not a fixed
    // answer.
    EXPECT_TRUE(bag.ReadBool("Maybe", true));
    EXPECT_FALSE(bag.ReadBool("Maybe", false));
    // A number is not turned into text, so 5 does not become "5".
    EXPECT_EQ(bag.ReadString("Number", QStringLiteral("absent")), QStringLiteral("absent"));
    EXPECT_FALSE(bag.ReadPicture("Text").has_value());
    EXPECT_FALSE(bag.ReadPicture("Missing").has_value());
    EXPECT_EQ(bag.ReadFont("Font", QFont(QStringLiteral("Courier"))).family(), QStringLiteral("Courier"));
}
