/*
 * Fills a folder with leftover temporary files and lookalikes, runs the sweep once, and checks
 * both the list it returns and what remains on disk.
 */
#include "SafetyFixture.h"
#include "SaveLeftovers.h"

namespace {

using SaveLeftoversTest = SafetyTest;

TEST_F(SaveLeftoversTest, RemovesOnlyTheWritersHiddenTemporaryFiles)
{
    const QStringList leftovers = {
        path(".tesmar.xml.tmp1x9z"),
        path("respaldos/.tesmar-20260314-093000.xml.tmpk2"),
        path("jpg/.tesmar-5f3a9c.tmp"),
    };
    // Near misses that a looser match would delete: tesmar.xml.tmp lacks the leading dot,
    // .otro.xml.tmp1 belongs to another file name, and .tesmar-notas.txt lacks the .tmp ending.
    const QStringList keepers = {
        path("tesmar.xml"),
        path(".tesmar.xml.lock"),
        path("tesmar.xml.tmp"),
        path(".otro.xml.tmp1"),
        path("respaldos/tesmar-20260314-093000.xml"),
        path("jpg/DSC_0001.JPG"),
        path("jpg/tesmar-5f3a9c.tmp"),
        path("jpg/.tesmar-notas.txt"),
    };
    for (const QString& file : leftovers + keepers) {
        write(file, "x");
    }
    QStringList removed = SaveLeftovers::remove(catalogPath(), path("jpg"));
    // Both lists are sorted because the order of the returned paths is not part of the check.
    removed.sort();
    QStringList expected = leftovers;
    expected.sort();
    EXPECT_EQ(removed, expected);
    for (const QString& file : leftovers) {
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    }
    for (const QString& file : keepers) {
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    }
}

TEST_F(SaveLeftoversTest, MissingFoldersAreNothingToRemove)
{
    EXPECT_TRUE(SaveLeftovers::remove(path("nada/tesmar.xml"), path("nada/jpg")).isEmpty());
}

} // namespace
