/*
 * Tests that the date box writes dates in the locale's order with a four-digit year, and reads
 * them back, along with the two-digit form, as the same day.
 */
#include "AppFixture.h"

namespace {

class DateFieldTest : public AppFixture
{
};

TEST_F(DateFieldTest, DateWrittenInATwoDigitYearLocaleReadsBackTheSame)
{
    struct Case
    {
        QLocale locale;
        const char* expectedText;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/14/2003"},
        {QLocale(QLocale::Spanish, QLocale::Spain), "14/1/2003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedText);
        // Starts from another date in another format, so the expected text can only come from the
        // save.
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", "", "No", "1999-12-31"}}));
        startShown(c.locale);
        control<QDateEdit>("txtFecha")->setDate(QDate(2003, 1, 14));
        trigger("Save");
        EXPECT_TRUE(readFile(catalogPath()).contains(QByteArray(QByteArray("<Fecha>") + c.expectedText + "</Fecha>")));

        // Ends the first program, so that the date shown next is read from the file and not kept
        // in memory.
        program.reset();
        startShown(c.locale);
        EXPECT_EQ(control<QDateEdit>("txtFecha")->date(), QDate(2003, 1, 14));
        program.reset();
    }
}

TEST_F(DateFieldTest, ReadsTheLocalesTwoDigitFormInThisCentury)
{
    writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", "", "No", "1/14/03"}}));
    startShown(QLocale(QLocale::English, QLocale::UnitedStates));
    // The year 03 has to become 2003; Qt's own parsing of a two-digit year gives 1903.
    EXPECT_EQ(control<QDateEdit>("txtFecha")->date(), QDate(2003, 1, 14));
}

} // namespace
