#include "CatalogPaths.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(CatalogPathsTest, JoinsWithTheNativeSeparator)
{
    const QString sep = QDir::separator();
    EXPECT_EQ(CatalogPaths::catalogFile("/opt/t"), "/opt/t" + sep + "tesmar.xml");
    EXPECT_EQ(CatalogPaths::photoFolder("/opt/t"), "/opt/t" + sep + "jpg" + sep);
    EXPECT_EQ(CatalogPaths::photoFolderToCreate("/opt/t"), "/opt/t" + sep + "jpg");
    EXPECT_EQ(CatalogPaths::photoFile("/opt/t", "auto1.JPG"), "/opt/t" + sep + "jpg" + sep + "auto1.JPG");
}

TEST(CatalogPathsTest, OnlyBareFileNamesAreJoined)
{
    const std::pair<QString, bool> cases[] = {
        {"auto1.jpg", true},
        {"Renault Logan 2009 (2).jpeg", true},
        {"camión ñandú.JPG", true},
        {"..jpg", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../tesmar.xml", false},
        {"sub/auto.jpg", false},
        {"..\\..\\win.ini", false},
        {"/etc/passwd", false},
        {"C:auto.jpg", false},
        {QStringLiteral("auto.jpg") + QChar(0) + QStringLiteral("x"), false},
        {"auto\n.jpg", false},
    };
    for (const auto& [name, bare] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(CatalogPaths::isBareFileName(name), bare);
        EXPECT_EQ(CatalogPaths::photoFile("/opt/t", name).has_value(), bare);
    }
}

} // namespace
