/*
 * Checks that dealer settings survive a save and a load through an INI file in a temporary folder,
 * and that absent or unusable values come back as the defaults.
 */
#include "DealerData.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(DealerDataTest, RoundTripsValuesLiterally)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sitio.ini"));
    DealerData data;
    data.name = QStringLiteral("Autos \"El Sol\"; #1 = mejor");
    // A real line break beside a typed backslash and n: loading must not turn one into the other.
    data.presentation = QStringLiteral("Línea uno\nLínea dos\\n");
    data.phones = QStringLiteral("601 555 1234, 310 555 0000");
    data.publicAddress = QStringLiteral("https://autos.example/?a=b");
    // Differs from the default of 7, so a load that took zero for "not set" would fail the
    // comparison.
    data.soldDays = 0;
    ASSERT_TRUE(data.save(path));
    bool ok = false;
    EXPECT_EQ(DealerData::load(path, &ok), data);
    EXPECT_TRUE(ok);
    EXPECT_EQ(data.phoneList(), (QStringList{QStringLiteral("601 555 1234"), QStringLiteral("310 555 0000")}));
}

TEST(DealerDataTest, MissingOrBadValuesGiveTheDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sitio.ini"));
    DealerData missing = DealerData::load(path);
    EXPECT_EQ(missing.soldDays, 7);
    EXPECT_EQ(missing.accent(), QStringLiteral("#bb0000"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name shares a section with two bad values and must still be read.
    file.write("[concesionario]\ndias_vendido=-3\ncolor=red;}body{x\nnombre=Torvane\n");
    file.close();
    const DealerData bad = DealerData::load(path);
    EXPECT_EQ(bad.soldDays, 7);
    EXPECT_EQ(bad.accent(), QStringLiteral("#bb0000"));
    EXPECT_EQ(bad.name, QStringLiteral("Torvane"));
}
