/*
 * Checks how saving treats a catalog that another program has rewritten since the session last
 * read or saved it. SetUp opens a session on a two-vehicle catalog and attaches a guard whose
 * overwrite question is recorded in asked and answered from overwrite. The tests then alter the
 * file behind the session's back, save through saveWithPrice, and compare the status, the
 * questions asked and the bytes left on disk.
 */
#include "CatalogSafety.h"
#include "CatalogSession.h"
#include "SafetyFixture.h"

#include <QFile>

#include <utime.h>

namespace {

class ChangedOnDiskTest : public SafetyTest
{
protected:
    void SetUp() override
    {
        SafetyTest::SetUp();
        write(catalogPath(), catalogOf(2));
        ASSERT_TRUE(session.open());
        CatalogSafety::Hooks hooks;
        // The lambda reads overwrite through this at the time of the call, so a test can change
        // the answer after SetUp; asked gains one entry per question.
        hooks.confirmOverwrite = [this](const QString& file) {
            asked.push_back(file);
            return overwrite;
        };
        guard = std::make_unique<CatalogSafety>(session, hooks, 30, clock);
    }
    CatalogSession::SaveStatus saveWithPrice(const QString& price)
    {
        VehicleRecord record = session.catalog().read(0);
        record[VehicleField::Precio] = price;
        session.writeBack(0, record);
        return session.save();
    }

    CatalogSession session{dir.path()};
    // Declared after session, so it is destroyed first, while the session it was built on still
    // exists.
    std::unique_ptr<CatalogSafety> guard;
    QStringList asked;
    bool overwrite = false;
};

TEST_F(ChangedOnDiskTest, OwnSavesAndTouchedFilesAskNothing)
{
    EXPECT_FALSE(guard->changedOnDisk());
    ASSERT_EQ(saveWithPrice("2"), CatalogSession::SaveStatus::Saved);
    now = now.addSecs(120);
    ASSERT_EQ(saveWithPrice("3"), CatalogSession::SaveStatus::Saved);
    // A sync tool rewriting the same bytes, or a new modification time alone, is no change.
    const QByteArray same = read(catalogPath());
    write(catalogPath(), same);
    ASSERT_EQ(::utime(QFile::encodeName(catalogPath()).constData(), nullptr), 0);
    EXPECT_FALSE(guard->changedOnDisk());
    ASSERT_EQ(saveWithPrice("4"), CatalogSession::SaveStatus::Saved);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ChangedOnDiskTest, CancelLeavesTheOtherProgramsFileAsItIs)
{
    // Another size, and the same size with other bytes (only the digest tells that one apart).
    QByteArray sameSize = catalogOf(2);
    // Turns the code V1 into W1: one byte differs and the length stays equal.
    sameSize.replace("V1", "W1");
    for (const QByteArray& theirs : {catalogOf(3, "OTRO"), sameSize}) {
        SCOPED_TRACE(theirs.toStdString());
        asked.clear();
        write(catalogPath(), theirs);
        EXPECT_TRUE(guard->changedOnDisk());
        overwrite = false;
        EXPECT_EQ(saveWithPrice("2"), CatalogSession::SaveStatus::Cancelled);
        EXPECT_EQ(asked, QStringList{catalogPath()});
        EXPECT_EQ(read(catalogPath()), theirs);
        EXPECT_TRUE(backups().isEmpty());
    }
}

TEST_F(ChangedOnDiskTest, OverwriteKeepsTheOtherProgramsFileAsABackupEvenWithinTheMinute)
{
    ASSERT_EQ(saveWithPrice("2"), CatalogSession::SaveStatus::Saved); // a copy at 09:30:00
    // The clock now reads 09:30:10, which gives the 093010 in the backup name expected below.
    now = now.addSecs(10);
    const QByteArray theirs = catalogOf(3, "OTRO");
    write(catalogPath(), theirs);
    overwrite = true;
    ASSERT_EQ(saveWithPrice("3"), CatalogSession::SaveStatus::Saved);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(read(path("respaldos/tesmar-20260314-093010-n000002.xml")), theirs);
    // Once saved, the file is this program's again.
    EXPECT_FALSE(guard->changedOnDisk());
    now = now.addSecs(120);
    ASSERT_EQ(saveWithPrice("4"), CatalogSession::SaveStatus::Saved);
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(ChangedOnDiskTest, ADeletedFileIsWrittenAgainWithoutAQuestion)
{
    ASSERT_TRUE(QFile::remove(catalogPath()));
    // The session still holds the records in memory, so it can write them without the file, and
    // with no file there nothing would be overwritten.
    EXPECT_EQ(saveWithPrice("5"), CatalogSession::SaveStatus::Saved);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(catalogPath()));
}

TEST_F(ChangedOnDiskTest, ReopeningTakesTheFileAsItIsNow)
{
    write(catalogPath(), catalogOf(4));
    ASSERT_TRUE(session.open());
    // The guard was built when the file had two vehicles, so open() must also renew what it
    // compares against, or the four-vehicle file would count as a change.
    EXPECT_FALSE(guard->changedOnDisk());
    EXPECT_EQ(saveWithPrice("6"), CatalogSession::SaveStatus::Saved);
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
