/*
 * Feeds XmlPath::parse one table of paths it must accept and one it must refuse. For accepted
 * paths, describe() turns the parsed steps into one line of text that is compared with the table,
 * so a wrong name, index or split shows in the message.
 */
#include "XmlPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A bar ends each step: /Catalogo/Vehiculo[12]/Marca becomes /Catalogo|Vehiculo[12]|Marca|. The
// leading slash marks an absolute path.
std::string describe(const XmlPath& p)
{
    std::string s = p.absolute() ? "/" : "";
    for (const XmlPath::Step& step : p.steps()) {
        s += std::string(step.name);
        if (step.indexed) {
            s += "[" + std::to_string(step.index) + "]";
        }
        s += "|";
    }
    return s;
}

TEST(XmlPath, parsesStepsAndIndexes)
{
    struct Case
    {
        const char16_t* path;
        const char* steps;
    };
    // -3 comes back as -1, leading zeros are dropped, and 2147483647, the largest 32-bit int, is
    // still accepted.
    const Case cases[] = {
        {u"/Catalogo", "/Catalogo|"},
        {u"/Catalogo/Vehiculo[12]/Marca", "/Catalogo|Vehiculo[12]|Marca|"},
        {u"Vehiculo[0]", "Vehiculo[0]|"},
        {u"/Catalogo/Vehiculo[-3]", "/Catalogo|Vehiculo[-1]|"},
        {u"/Catalogo/Vehiculo[007]", "/Catalogo|Vehiculo[7]|"},
        {u"/Catalogo/Vehiculo[2147483647]", "/Catalogo|Vehiculo[2147483647]|"},
        {u"/x:Catalogo/a.b-c_d", "/x:Catalogo|a.b-c_d|"},
        {u"/Catálogo/Año", "/Catálogo|Año|"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf16(c.path);
        SCOPED_TRACE(path.toStdString());
        XmlPath p;
        ASSERT_TRUE(p.parse(path));
        EXPECT_EQ(describe(p), c.steps);
    }
}

TEST(XmlPath, parse_error)
{
    // 2147483648 is one past the largest index, and the MaxLength row is one character too long
    // because of its slash. QStringLiteral keeps the NUL inside the string, so parse is given all
    // of it and not just /Cat. XPath forms such as *, .. and @id are refused too.
    const QString cases[] = {
        QString(),
        QStringLiteral(""),
        QStringLiteral("/"),
        QStringLiteral("//"),
        QStringLiteral("//Vehiculo"),
        QStringLiteral("/Catalogo/"),
        QStringLiteral("/Catalogo//Vehiculo"),
        QStringLiteral("/Catalogo/Vehiculo["),
        QStringLiteral("/Catalogo/Vehiculo[]"),
        QStringLiteral("/Catalogo/Vehiculo[1"),
        QStringLiteral("Vehiculo[x]"),
        QStringLiteral("Vehiculo[1]x"),
        QStringLiteral("Vehiculo[1][2]"),
        QStringLiteral("Vehiculo[+1]"),
        QStringLiteral("Vehiculo[ 1]"),
        QStringLiteral("Vehiculo[--1]"),
        QStringLiteral("/Catalogo/Vehiculo[99999999999999999999]"),
        QStringLiteral("/Catalogo/Vehiculo[2147483648]"),
        QStringLiteral("*"),
        QStringLiteral("/Catalogo/*"),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("/Catalogo/@id"),
        QStringLiteral("/Catalogo/Vehiculo[@id='x']"),
        QStringLiteral("/Catalogo | /Otro"),
        QStringLiteral(" /Catalogo"),
        QStringLiteral("/Catalogo "),
        QStringLiteral("1abc"),
        QStringLiteral("/Cat\u0000alogo"),
        QStringLiteral("/") + QString(XmlPath::MaxLength, QLatin1Char('a')),
        QStringLiteral("/Catalogo/") + QString(100 * 1024, QLatin1Char('a')),
    };
    for (const QString& path : cases) {
        // Shortened, as one path has over 100000 characters.
        SCOPED_TRACE(path.left(60).toStdString());
        XmlPath p;
        EXPECT_FALSE(p.parse(path));
    }
}

} // namespace
