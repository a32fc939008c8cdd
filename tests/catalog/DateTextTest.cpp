/*
 * Checks the two directions of DateText: a date is written in the locale's short format with a
 * four-digit year, and typed text is read back in that format or as ISO. Tables pair locales with
 * texts, and failed reads must give an empty optional. Two-digit years depend on a reference year,
 * which the tests pass wherever it matters.
 */
#include "DateText.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTextTest, WidensTheYearOfTheShortFormat)
{
    const std::pair<const char*, const char*> cases[] = {
        {"en_US", "M/d/yyyy"},
        {"es_ES", "d/M/yyyy"},
        {"de_DE", "dd.MM.yyyy"},
        {"ko_KR", "yyyy. M. d."},
        {"bg_BG", "d.MM.yyyy 'г'."}, // quoted text is left alone
        {"sv_SE", "yyyy-MM-dd"},     // already four digits
    };
    for (const auto& [locale, format] : cases) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(DateText::format(QLocale(QString::fromLatin1(locale))), QString::fromUtf8(format));
    }
}

TEST(DateTextTest, WrittenTextReadsBackToTheSameDate)
{
    // 29 February 2000 needs the leap year, and 2085 would come back as 1985 if its year were cut
    // to two digits.
    const QDate dates[] = {{2003, 1, 14}, {1999, 12, 31}, {2000, 2, 29}, {1950, 6, 1}, {2085, 7, 4}};
    for (const char* name : {"en_US", "es_ES", "es_CO", "de_DE", "ko_KR", "bg_BG", "fa_IR", "ar_EG", "C"}) {
        const QLocale locale(QString::fromLatin1(name));
        for (const QDate& date : dates) {
            SCOPED_TRACE(testing::Message() << name << ' ' << date.toString(Qt::ISODate).toStdString());
            const QString text = DateText::toText(date, locale);
            // A fixed reference year keeps the result independent of the day the test runs.
            EXPECT_EQ(DateText::fromText(text, locale, 2026), date) << text.toStdString();
        }
    }
    EXPECT_EQ(DateText::toText({2003, 1, 14}, QLocale("en_US")), "1/14/2003");
    EXPECT_EQ(DateText::toText({2003, 1, 14}, QLocale("es_ES")), "14/1/2003");
}

TEST(DateTextTest, ReadsTwoDigitYearsNearTheReferenceYear)
{
    struct Case
    {
        const char* locale;
        const char* text;
        int referenceYear;
        QDate expected;
    };
    // With 2026 the limit is 2046: 46 gives 2046, while 47 would give 2047 and so falls back to
    // 1947. With 2090 the limit is 2110, so 03 means 2103.
    const Case cases[] = {
        {"en_US", "1/14/03", 2026, {2003, 1, 14}},
        {"en_US", "12/31/99", 2026, {1999, 12, 31}},
        {"en_US", "6/1/46", 2026, {2046, 6, 1}}, // up to 20 years ahead
        {"en_US", "6/1/47", 2026, {1947, 6, 1}}, // beyond that, the century before
        {"es_ES", "14/1/03", 2026, {2003, 1, 14}},
        {"de_DE", "01.03.70", 2026, {1970, 3, 1}},
        {"en_US", "1/14/03", 2090, {2103, 1, 14}}, // the window moves with the reference year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << ' ' << c.text << ' ' << c.referenceYear);
        EXPECT_EQ(
            DateText::fromText(QString::fromUtf8(c.text), QLocale(QString::fromLatin1(c.locale)), c.referenceYear),
            c.expected);
    }
}

TEST(DateTextTest, ReadsIsoDatesInAnyLocale)
{
    for (const char* name : {"en_US", "es_ES", "de_DE", "C"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DateText::fromText(" 2003-01-14 ", QLocale(QString::fromLatin1(name))), QDate(2003, 1, 14));
    }
}

TEST(DateTextTest, ReadsNothingFromTextThatIsNoDate_error)
{
    // 2/30 is no day, 13/1 puts 13 in the month place of en_US, 1/14/3 has a one-digit year, and
    // de_DE expects dots, not slashes.
    const std::pair<const char*, const char*> cases[] = {
        {"en_US", ""},
        {"en_US", "   "},
        {"en_US", "ayer"},
        {"en_US", "2/30/2003"},
        {"en_US", "13/1/2003"},
        {"en_US", "1/14/3"},
        {"es_ES", "2003-13-01"},
        {"es_ES", "14/1/2003 extra"},
        {"de_DE", "14/01/2003"},
    };
    for (const auto& [locale, text] : cases) {
        SCOPED_TRACE(testing::Message() << locale << " '" << text << "'");
        EXPECT_FALSE(DateText::fromText(QString::fromUtf8(text), QLocale(QString::fromLatin1(locale))).has_value());
    }
}

} // namespace
