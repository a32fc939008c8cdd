/*
 * Checks the functions that turn vehicle text into something that can stand in HTML, in a URL, in
 * JSON inside a script, in a telephone link or in a page name. Most tests pair an input with its
 * exact output, with markup, control characters and non-Latin scripts among the inputs. The
 * functions that append bytes to a buffer are held against the forms that return a QString, and
 * the JSON forms against Qt's own types, so the two ways of writing a page cannot drift apart.
 */
#include "Slug.h"
#include "WebEscape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <iterator>

TEST(WebEscapeTest, HtmlLeavesNoMarkupAndDropsControls)
{
    // The input is plain text and not markup, so an "&amp;" already in it is escaped once more and
    // becomes "&amp;amp;". Keeping it would show the reader a different text from the one typed.
    EXPECT_EQ(WebEscape::html(u"</script><img src=x onerror=\"a('b')\">&amp;"),
              QStringLiteral("&lt;/script&gt;&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;amp;"));
    // The literal is split after \x01 because a hex escape runs on through following hex digits,
    // and the b would be taken into it. The control character goes; line feed and tab stay.
    EXPECT_EQ(WebEscape::html(QStringLiteral("a\x01" "b\nc\td")), QStringLiteral("ab\nc\td"));
    // Right-to-left text and emoji are kept as they are.
    EXPECT_EQ(WebEscape::html(u"سيارة 🚗"), QStringLiteral(u"سيارة 🚗"));
}

TEST(WebEscapeTest, UrlComponentCannotLeaveItsSegment)
{
    // The dots remain, but without a real slash they cannot act as steps up to a parent folder.
    EXPECT_EQ(WebEscape::urlComponent(u"../../x"), QStringLiteral("..%2F..%2Fx"));
    EXPECT_EQ(WebEscape::urlComponent(u"mi foto #1?.jpg"), QStringLiteral("mi%20foto%20%231%3F.jpg"));
    // The ñ is encoded as its two UTF-8 bytes, C3 and B1.
    EXPECT_EQ(WebEscape::urlComponent(u"\"ñ\""), QStringLiteral("%22%C3%B1%22"));
}

TEST(WebEscapeTest, ScriptJsonCannotCloseTheScriptAndReadsBackTheSame)
{
    const QString hostile = QStringLiteral(u"</script><!-- & \u2028 >");
    const QString json = WebEscape::scriptJson(QJsonObject{{QStringLiteral("t"), hostile}});
    // Without a literal "<" the text can neither end the script element nor open a comment in it.
    // Dropping the characters would also pass these three checks, which is why the JSON is parsed
    // again below and must give the original text.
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
    // Letters and punctuation are dropped but the digits after them are kept, so the 2 of the
    // extension ends up at the end of the number.
    EXPECT_EQ(WebEscape::telephone(u"310 555 0000 ext. 2"), QStringLiteral("31055500002"));
    // A plus sign with no digits is not a number, so nothing is left of it.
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
        // The arguments come as codigo, marca, modelo, but the slug puts codigo last: "T-1001",
        // "Mazda", "2012" give "mazda-2012-t-1001". Accents are removed, full-width letters and
        // the superscript 2 become their plain forms, and empty parts leave no stray hyphen. When
        // no usable character remains, the slug is "vehiculo".
        EXPECT_EQ(Slug::of(QString::fromUtf16(c.codigo), QString::fromUtf16(c.marca), QString::fromUtf16(c.modelo)),
                  QString::fromLatin1(c.slug));
    }
    // The codigo alone has 500 letters, so the slug has to be cut to stay within 80.
    const QString longSlug = Slug::of(QString(500, u'a'), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_LE(longSlug.size(), 80);
    EXPECT_FALSE(longSlug.endsWith(u'-'));
}

TEST(SlugTest, DuplicatesGetNumbersThatNoOtherVehicleHas)
{
    // The second "a" cannot become "a-2", since a later entry already has that name, so it takes
    // "a-3" and the last one "a-4". Names already in the list must be known before numbers are
    // given out, and results keep the order of the input.
    EXPECT_EQ(Slug::unique({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a-2"), QStringLiteral("a")}),
              (QStringList{QStringLiteral("a"), QStringLiteral("a-3"), QStringLiteral("a-2"), QStringLiteral("a-4")}));
}

// The byte writers the pages are made with must give exactly what the QString forms give: the same escapes, the
// same UTF-8 (a lone half of a surrogate pair included) and, for JSON, what QJsonDocument writes.
TEST(WebEscapeTest, ByteWritersMatchTheTextForms)
{
    // The null string covers empty input. The other texts mix quotes and slashes, several scripts,
    // control characters, U+FFFE and U+FFFF, the line separators U+2028 and U+2029, and halves of
    // surrogate pairs standing alone.
    const QString texts[] = {
        QString(),
        QStringLiteral("Mazda 3 Touring"),
        QStringLiteral(u"</script><!-- \"><img onerror=alert(1)> & 'x' \\ /"),
        QStringLiteral(u"Bogotá · ñandú · مرسيدس · 🚗🚙"),
        QStringLiteral("tab\there\nline\r\nx\x01\x08\x0c\x1f\x7f") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0x2028) +
            QChar(0x2029),
        QString(QChar(0xD800)) + QStringLiteral("sola") + QChar(0xDC00) + QChar(0xDBFF),
        QStringLiteral(u"\u00a0nbsp\u200b ~-._"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The buffer starts with a byte of its own, which shows that the writer appends and does
        // not overwrite.
        QByteArray html = "x";
        WebEscape::appendHtml(html, text);
        EXPECT_EQ(html, "x" + WebEscape::html(text).toUtf8());
        QByteArray utf8 = "x";
        WebEscape::appendUtf8(utf8, text);
        EXPECT_EQ(utf8, "x" + text.toUtf8());
        EXPECT_EQ(WebEscape::urlComponent(text), QString::fromLatin1(QUrl::toPercentEncoding(text)));

        WebEscape::ScriptJsonObject object;
        // "texto" is inserted before "lista", but QJsonObject keeps its keys sorted, so the bytes
        // match only if the writer puts "lista" first as well.
        object.insert(QLatin1StringView("texto"), text).insert(QLatin1StringView("lista"), QStringList{text, text});
        QJsonObject expected{{QStringLiteral("texto"), text}, {QStringLiteral("lista"), QJsonArray{text, text}}};
        EXPECT_EQ(QString::fromUtf8(object.bytes()), WebEscape::scriptJson(expected));
    }
}

TEST(WebEscapeTest, ScriptJsonObjectWritesKeysInOrderAndNumbersAsQtDoes)
{
    // Whole numbers, fractions and exponents take different written forms. The two values around
    // 9007199254740992, which is 2 to the power 53, stand where a double stops holding every whole
    // number exactly.
    const double numbers[] = {0, 1, -5, 20000000, 38900000, 1e15, 9007199254740991.0, 9007199254740992.0, 1e20,
                              0.5, -1234.25, 1e-7};
    WebEscape::ScriptJsonObject object;
    QJsonObject expected;
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        SCOPED_TRACE(numbers[i]);
        QByteArray one;
        WebEscape::ScriptJsonObject::appendNumber(one, numbers[i]);
        EXPECT_EQ(QString::fromUtf8(one), WebEscape::scriptJson(QJsonValue(numbers[i])));
    }
    // Inserted out of order, one key set twice, a null and a nested object.
    object.insert(QLatin1StringView("z"), 1)
        .insert(QLatin1StringView("@type"), QStringLiteral("Car"))
        .insertNull(QLatin1StringView("p"))
        .insert(QLatin1StringView("a"), QStringLiteral("primero"))
        .insert(QLatin1StringView("a"), QStringLiteral("segundo"))
        .insert(QLatin1StringView("oferta"),
                WebEscape::ScriptJsonObject().insert(QLatin1StringView("precio"), 38900000.0));
    // Setting "a" twice leaves only "segundo". The keys come out as @type, a, oferta, p, z,
    // whatever the order of insertion, and the null stays in the output as a value of its own.
    expected = QJsonObject{{QStringLiteral("z"), 1},
                           {QStringLiteral("@type"), QStringLiteral("Car")},
                           {QStringLiteral("p"), QJsonValue()},
                           {QStringLiteral("a"), QStringLiteral("segundo")},
                           {QStringLiteral("oferta"), QJsonObject{{QStringLiteral("precio"), 38900000.0}}}};
    EXPECT_EQ(QString::fromUtf8(object.bytes()), WebEscape::scriptJson(expected));
}
