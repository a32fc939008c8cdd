/*
 * Checks that the catalog path is the folder, the platform's separator and tesmar.xml.
 */
#include "CatalogPaths.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(CatalogPathsTest, JoinsWithTheNativeSeparator)
{
    const QString sep = QDir::separator();
    EXPECT_EQ(CatalogPaths::catalogFile("/opt/t"), "/opt/t" + sep + "tesmar.xml");
}

} // namespace
