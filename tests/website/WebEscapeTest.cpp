#include "Slug.h"
#include "WebEscape.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(WebEscapeTest, HtmlLeavesNoMarkupAndDropsControls)
{
    EXPECT_EQ(WebEscape::html(u"</script><img src=x onerror=\"a('b')\">&amp;"),
              QStringLiteral("&lt;/script&gt;&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;amp;"));
    EXPECT_EQ(WebEscape::html(QStringLiteral("a\x01" "b\nc\td")), QStringLiteral("ab\nc\td"));
    // Right-to-left text and emoji are kept as they are.
    EXPECT_EQ(WebEscape::html(u"سيارة 🚗"), QStringLiteral(u"سيارة 🚗"));
}

TEST(WebEscapeTest, UrlComponentCannotLeaveItsSegment)
{
    EXPECT_EQ(WebEscape::urlComponent(u"../../x"), QStringLiteral("..%2F..%2Fx"));
    EXPECT_EQ(WebEscape::urlComponent(u"mi foto #1?.jpg"), QStringLiteral("mi%20foto%20%231%3F.jpg"));
    EXPECT_EQ(WebEscape::urlComponent(u"\"ñ\""), QStringLiteral("%22%C3%B1%22"));
}

TEST(WebEscapeTest, ScriptJsonCannotCloseTheScriptAndReadsBackTheSame)
{
    const QString hostile = QStringLiteral(u"</script><!-- & \u2028 >");
    const QString json = WebEscape::scriptJson(QJsonObject{{QStringLiteral("t"), hostile}});
    EXPECT_FALSE(json.contains(u'<'));
    EXPECT_FALSE(json.contains(u'>'));
    EXPECT_FALSE(json.contains(QChar(0x2028)));
    QJsonParseError error;
    const QJsonDocument back = QJsonDocument::fromJson(json.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(back.object().value(QStringLiteral("t")).toString(), hostile);
}

TEST(WebEscapeTest, PublicAddressAcceptsOnlyPlainWebAddresses)
{
    // clang-format off
    const struct { const char16_t* typed; const char* expected; } cases[] = {
        {u"https://www.autos.example/",        "https://www.autos.example/"},
        {u"  http://autos.example/torvane ",   "http://autos.example/torvane/"},
        {u"https://autos.example/a b",         ""},
        {u"javascript:alert(1)",               ""},
        {u"ftp://autos.example/",              ""},
        {u"https://autos.example/\"><x",       ""},
        {u"https://user:pw@autos.example/",    ""},
        {u"autos.example",                     ""},
        {u"",                                  ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        EXPECT_EQ(WebEscape::publicAddress(QString::fromUtf16(c.typed)), QString::fromLatin1(c.expected));
    }
}

TEST(WebEscapeTest, TelephoneKeepsDigitsAndALeadingPlus)
{
    EXPECT_EQ(WebEscape::telephone(u"+57 (601) 555-1234"), QStringLiteral("+576015551234"));
    EXPECT_EQ(WebEscape::telephone(u"310 555 0000 ext. 2"), QStringLiteral("31055500002"));
    EXPECT_EQ(WebEscape::telephone(u"javascript:+"), QString());
}

TEST(SlugTest, MadeOfLowerCaseAsciiDigitsAndHyphens)
{
    // clang-format off
    const struct { const char16_t* codigo; const char16_t* marca; const char16_t* modelo; const char* slug; } cases[] = {
        {u"T-1001",   u"Mazda",           u"2012",  "mazda-2012-t-1001"},
        {u"A1",       u"Citroën Ñandú",   u"2015",  "citroen-nandu-2015-a1"},
        {u"../../x",  u"",                u"",      "x"},
        {u"..",       u"/",               u"\\",    "vehiculo"},
        {u"",         u"🚗 سيارة",         u"",      "vehiculo"},
        {u"  ",       u"</script>",       u"\"><img", "script-img"},
        {u"x",        u"Ｍａｚｄａ",        u"²",     "mazda-2-x"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.codigo).toStdString());
        EXPECT_EQ(Slug::of(QString::fromUtf16(c.codigo), QString::fromUtf16(c.marca), QString::fromUtf16(c.modelo)),
                  QString::fromLatin1(c.slug));
    }
    const QString longSlug = Slug::of(QString(500, u'a'), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_LE(longSlug.size(), 80);
    EXPECT_FALSE(longSlug.endsWith(u'-'));
}

TEST(SlugTest, DuplicatesGetNumbersThatNoOtherVehicleHas)
{
    EXPECT_EQ(Slug::unique({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a-2"), QStringLiteral("a")}),
              (QStringList{QStringLiteral("a"), QStringLiteral("a-3"), QStringLiteral("a-2"), QStringLiteral("a-4")}));
}
