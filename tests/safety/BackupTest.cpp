/*
 * Runs catalog saves and restores against real files and checks which backup copies appear, what
 * they hold and which are removed. A test writes a catalog, opens a session with a guard built on
 * it, then saves through the session; the guard copies the file being replaced into the backup
 * folder. Time comes from the fixture's `now`, which tests move by hand, so file names and the
 * one-minute rule are predictable. Copies are judged by their bytes and by the running number in
 * their names, which outranks the time.
 */
#include "BackupFolder.h"
#include "CatalogSafety.h"
#include "CatalogSession.h"
#include "SafetyFixture.h"

#include <QSettings>

namespace {

// Holds one session and its guard, and records what the guard reports through its hooks. Call
// openGuarded before saveWithPrice, and write the catalog before either.
class BackupTest : public SafetyTest
{
protected:
    // Opens the catalog in a guarded session keeping `keep` backups.
    void openGuarded(int keep = BackupFolder::DefaultKeep)
    {
        // The old guard was built on the old session, so it must go before the next line destroys
        // that session.
        guard.reset();
        session = std::make_unique<CatalogSession>(dir.path());
        ASSERT_TRUE(session->open());
        CatalogSafety::Hooks hooks;
        hooks.warn = [this](const QString& text) { warnings.push_back(text); };
        // The lambda captures the fixture, not the answer, so a test may change overwriteAnswer
        // after openGuarded and still be heard.
        hooks.confirmOverwrite = [this](const QString&) {
            ++overwriteQuestions;
            return overwriteAnswer;
        };
        guard = std::make_unique<CatalogSafety>(*session, hooks, keep, clock);
    }
    // Changes the first vehicle's price and saves.
    CatalogSession::SaveStatus saveWithPrice(const QString& price)
    {
        // Needs at least one vehicle in the catalog. Passing the price already stored is allowed
        // and is used to save unchanged content.
        VehicleRecord record = session->catalog().read(0);
        record[VehicleField::Precio] = price;
        session->writeBack(0, record);
        return session->save();
    }
    QString priceOnDisk()
    {
        // A second session reads the file again, so the result shows what reached the disk and not
        // what the first session has in memory. The two markers tell a price without a value from
        // a catalog that would not open.
        CatalogSession reread(dir.path());
        return reread.open() ? reread.catalog().read(0)[VehicleField::Precio].value_or("<null>") : "<unreadable>";
    }

    // Declared before guard, so it is destroyed after it.
    std::unique_ptr<CatalogSession> session;
    std::unique_ptr<CatalogSafety> guard;
    QStringList warnings;
    int overwriteQuestions = 0;
    bool overwriteAnswer = true;
};

TEST_F(BackupTest, EachSaveKeepsThePreviousFileNamedByTheClockAndNumbered)
{
    const QByteArray original = catalogOf(2);
    write(catalogPath(), original);
    openGuarded();

    // Set before the save, because the copy is expected to follow the permissions of the file it
    // was made from.
    ASSERT_TRUE(QFile::setPermissions(catalogPath(), QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_EQ(saveWithPrice("2"), CatalogSession::SaveStatus::Saved);
    EXPECT_EQ(backups(), QStringList{"tesmar-20260314-093000-n000001.xml"});
    EXPECT_EQ(read(path("respaldos/tesmar-20260314-093000-n000001.xml")), original);
    EXPECT_FALSE(QFile::permissions(path("respaldos/tesmar-20260314-093000-n000001.xml")) & QFile::ReadOther)
        << "a catalog only its owner may read makes copies only its owner may read";
    // The next save replaces these bytes, so they are what the second copy must hold.
    const QByteArray secondVersion = read(catalogPath());

    now = now.addSecs(3600);
    ASSERT_EQ(saveWithPrice("3"), CatalogSession::SaveStatus::Saved);
    EXPECT_EQ(backups(),
              (QStringList{"tesmar-20260314-093000-n000001.xml", "tesmar-20260314-103000-n000002.xml"}));
    EXPECT_EQ(read(path("respaldos/tesmar-20260314-103000-n000002.xml")), secondVersion);
    EXPECT_EQ(priceOnDisk(), "3");
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(BackupTest, AtMostOneCopyPerMinuteAndNoneOfUnchangedBytes)
{
    write(catalogPath(), catalogOf(1));
    openGuarded();
    struct Step
    {
        // Counted from the start, not from the previous step.
        int secondsLater;
        const char* price;
        // The copy holds the file as it was before the step's save. At 200 seconds the file has
        // price 5 and the newest copy, made at 61, has price 4, so a third copy is made although
        // the price does not change. At 400 the newest copy already has price 5, so none is made.
        int copiesAfter;
    };
    // clang-format off
    const Step steps[] = {
        {0,  "2", 1},  // first save: the original is kept
        {30, "3", 1},  // half a minute later: no second copy
        {59, "4", 1},
        {61, "5", 2},  // a minute after the first copy
        {200, "5", 3},
        {400, "5", 3}, // the file holds the same bytes as the newest copy: nothing new
    };
    // clang-format on
    const QDateTime start = now;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.secondsLater);
        now = start.addSecs(step.secondsLater);
        ASSERT_EQ(saveWithPrice(step.price), CatalogSession::SaveStatus::Saved);
        EXPECT_EQ(backups().size(), step.copiesAfter);
        EXPECT_EQ(priceOnDisk(), step.price);
    }
}

TEST_F(BackupTest, KeepsTheNewestAndLeavesOtherFilesAlone)
{
    write(catalogPath(), catalogOf(1));
    write(path("respaldos/notas.txt"), "del operador");
    // Has the prefix and extension of a copy but no time in its name, so it must neither be
    // deleted nor count towards the three kept.
    write(path("respaldos/tesmar-viejo.xml"), "<Catalogo/>");
    openGuarded(3);
    for (int i = 0; i < 5; ++i) {
        // Two minutes apart, so the one-minute rule holds back none of the five copies. They run
        // from 09:32 to 09:40, and numbers 1 and 2 are dropped.
        now = now.addSecs(120);
        ASSERT_EQ(saveWithPrice(QString::number(100 + i)), CatalogSession::SaveStatus::Saved);
    }
    EXPECT_EQ(backups(),
              (QStringList{"notas.txt",
                           "tesmar-20260314-093600-n000003.xml",
                           "tesmar-20260314-093800-n000004.xml",
                           "tesmar-20260314-094000-n000005.xml",
                           "tesmar-viejo.xml"}));
}

TEST_F(BackupTest, AClockSetBackNeitherLosesTheNewCopyNorFoolsTheMinuteRule)
{
    write(catalogPath(), catalogOf(1));
    openGuarded(2);
    ASSERT_EQ(saveWithPrice("2"), CatalogSession::SaveStatus::Saved); // 09:30
    now = now.addSecs(600);
    ASSERT_EQ(saveWithPrice("3"), CatalogSession::SaveStatus::Saved); // 09:40
    const QByteArray replaced = read(catalogPath());

    now = QDateTime(QDate(2026, 3, 14), QTime(8, 0, 0)); // the clock set back
    // The newest copy is dated 09:40, which is now in the future, yet this save must still make a
    // copy. It gets number 3, and with two kept, number 1 from 09:30 goes. Choosing by time would
    // have deleted the new 08:00 copy.
    ASSERT_EQ(saveWithPrice("4"), CatalogSession::SaveStatus::Saved);
    QList<BackupFolder::Entry> entries = guard->backups().list();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(read(entries[0].path), replaced) << "the version this save replaced is kept";
    EXPECT_EQ(entries[0].taken, now);
    EXPECT_EQ(entries[1].taken.time(), QTime(9, 40)) << "the oldest copy went, not the new one";

    // The minute counts from the newest copy made, not from the copy whose time is latest.
    now = now.addSecs(30);
    // At 08:00:30 the newest copy is 30 seconds old, so no copy is made and the first entry stays
    // the same.
    ASSERT_EQ(saveWithPrice("5"), CatalogSession::SaveStatus::Saved);
    EXPECT_EQ(guard->backups().list()[0].path, entries[0].path);
    const QByteArray fifth = read(catalogPath());
    now = now.addSecs(60);
    // At 08:01:30 the 08:00:00 copy is 90 seconds old, so a copy is made and the 09:40 one is
    // dropped.
    ASSERT_EQ(saveWithPrice("6"), CatalogSession::SaveStatus::Saved);
    entries = guard->backups().list();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(read(entries[0].path), fifth);
    EXPECT_EQ(entries[1].taken, QDateTime(QDate(2026, 3, 14), QTime(8, 0, 0)));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(BackupTest, KeepZeroMakesNoCopies)
{
    write(catalogPath(), catalogOf(1));
    openGuarded(0);
    ASSERT_EQ(saveWithPrice("9"), CatalogSession::SaveStatus::Saved);
    // With nothing to keep, not even the folder is created.
    EXPECT_FALSE(QFileInfo::exists(backupFolder()));
    EXPECT_EQ(priceOnDisk(), "9");
}

TEST_F(BackupTest, AFolderThatCannotTakeCopiesWarnsOnceAndTheSaveStillHappens)
{
    write(catalogPath(), catalogOf(1));
    // A plain file at this path keeps the folder from being created.
    write(backupFolder(), "a file where the folder should be");
    openGuarded();
    for (const char* price : {"7", "8"}) {
        // An hour passes before each save, so the one-minute rule cannot be why there is only one
        // warning.
        now = now.addSecs(3600);
        ASSERT_EQ(saveWithPrice(price), CatalogSession::SaveStatus::Saved);
        EXPECT_EQ(priceOnDisk(), price);
    }
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(backupFolder())) << warnings[0].toStdString();
}

TEST_F(BackupTest, ListsNewestFirstWithSizeAndVehiclesAndMarksDamagedCopies)
{
    write(catalogPath(), catalogOf(1));
    write(path("respaldos/tesmar-20260301-080000.xml"), catalogOf(4));
    write(path("respaldos/tesmar-20260302-080000.xml"), "<Catalogo><Vehiculo>"); // cut short
    // Well-formed XML, but with another root element, so it must count as damaged just like the
    // file cut short.
    write(path("respaldos/tesmar-20260303-080000.xml"), "<Otra/>");
    write(path("respaldos/tesmar-20260303-080000-2.xml"), catalogOf(0));
    // Numbered copies are newer than every unnumbered one, and ordered by their number, whatever their time.
    write(path("respaldos/tesmar-20260220-080000-n000009.xml"), catalogOf(3));
    // Same time as number 8 but listed first, ahead of number 9 as well. The expected order is 10,
    // 9, 8, then the unnumbered copies from 3 March back to 1 March, with the "-2" copy ahead of
    // its twin from the same second.
    write(path("respaldos/tesmar-20260225-080000-n000010.xml"), catalogOf(2));
    write(path("respaldos/tesmar-20260225-080000-n000008.xml"), catalogOf(1));
    const QList<BackupFolder::Entry> entries = BackupFolder(catalogPath()).list();
    ASSERT_EQ(entries.size(), 7);
    QList<int> vehicles;
    for (int i = 0; i < 3; ++i) {
        vehicles.push_back(entries[i].vehicles);
    }
    EXPECT_EQ(vehicles, (QList<int>{2, 3, 1}));
    EXPECT_EQ(entries[1].taken, QDateTime(QDate(2026, 2, 20), QTime(8, 0)));
    EXPECT_TRUE(entries[3].path.endsWith("tesmar-20260303-080000-2.xml"));
    // A catalog without vehicles gives zero, while the two damaged copies are told apart by
    // readable().
    EXPECT_EQ(entries[3].vehicles, 0);
    EXPECT_TRUE(entries[4].path.endsWith("tesmar-20260303-080000.xml"));
    EXPECT_FALSE(entries[4].readable());
    EXPECT_FALSE(entries[5].readable());
    EXPECT_EQ(entries[6].vehicles, 4);
    EXPECT_EQ(entries[6].size, catalogOf(4).size());
    EXPECT_EQ(entries[6].taken, QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
}

TEST_F(BackupTest, RestoreKeepsTheCurrentFileFirstThenPutsTheCopyInPlace)
{
    write(catalogPath(), catalogOf(2, "OLD"));
    openGuarded();
    ASSERT_EQ(saveWithPrice("2"), CatalogSession::SaveStatus::Saved); // copy of OLD at 09:30:00
    const QByteArray current = read(catalogPath());

    // Same second as the last copy: the current file is still kept, under a name of its own.
    const BackupFolder::Result restored = guard->restore(path("respaldos/tesmar-20260314-093000-n000001.xml"));
    ASSERT_TRUE(restored) << restored.error.toStdString();
    // The returned path names the copy made of the current file, not the file restored. It exists
    // although no time has passed since the last copy, so the one-minute rule does not hold back a
    // restore.
    EXPECT_TRUE(restored.path.endsWith("tesmar-20260314-093000-n000002.xml")) << restored.path.toStdString();
    EXPECT_EQ(read(restored.path), current);
    EXPECT_EQ(read(catalogPath()), catalogOf(2, "OLD"));
    EXPECT_EQ(priceOnDisk(), "1");
}

TEST_F(BackupTest, RestoreRefusesADamagedCopyAndChangesNothing)
{
    write(catalogPath(), catalogOf(2));
    write(path("respaldos/tesmar-20260301-080000.xml"), "<Catalogo><Vehi");
    openGuarded();
    const BackupFolder::Result restored = guard->restore(path("respaldos/tesmar-20260301-080000.xml"));
    EXPECT_FALSE(restored);
    EXPECT_FALSE(restored.error.isEmpty());
    EXPECT_EQ(read(catalogPath()), catalogOf(2));
    // Only the damaged file is there: a refused restore does not leave a copy of the current
    // catalog behind.
    EXPECT_EQ(backups().size(), 1);
}

TEST_F(BackupTest, RestoreWhenTheCurrentFileCannotBeKeptChangesNothing)
{
    write(catalogPath(), catalogOf(2));
    // A sound catalog outside the backup folder, so the refusal can only come from failing to keep
    // the current file.
    write(path("copia.xml"), catalogOf(5));
    write(backupFolder(), "not a folder");
    openGuarded();
    EXPECT_FALSE(guard->restore(path("copia.xml")));
    EXPECT_EQ(read(catalogPath()), catalogOf(2));
}

TEST_F(BackupTest, KeepSettingReadsTheSettingsFile)
{
    struct Case
    {
        const char* value; // nullptr: key missing
        int keep;
    };
    // clang-format off
    const Case cases[] = {
        {nullptr, 30}, {"5", 5}, {"0", 0}, {"-1", 30}, {"muchos", 30}, {"99999", 1000},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        const QString ini = path(QStringLiteral("tesmar.ini"));
        // Removes the previous case's key; for the nullptr case it also means there is no settings
        // file at all.
        QFile::remove(ini);
        if (c.value != nullptr) {
            // The inner scope matters: QSettings writes its changes out when destroyed, so the
            // value is on disk before keepSetting reads the file.
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("respaldos/cantidad"), QString::fromLatin1(c.value));
        }
        EXPECT_EQ(CatalogSafety::keepSetting(ini), c.keep);
    }
}

} // namespace
