/*
 * Kills a saving child process at varied moments and checks what it leaves on disk. Each of the 20
 * rounds starts the child on the same folder, waits for its first output, sleeps, sends SIGKILL,
 * then reopens the catalog and lists the backups. The folder is not reset, so a later round starts
 * from what the earlier kills left.
 */
#include "BackupFolder.h"
#include "CatalogSession.h"
#include "SafetyFixture.h"
#include "SaveLeftovers.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

namespace {

using KillDuringSaveTest = SafetyTest;

// A program killed outright at any moment of a save or a backup leaves a catalog that opens with every record,
// backups that open whole, and only hidden temporary files besides, which the leftover sweep removes.
TEST_F(KillDuringSaveTest, TheCatalogAlwaysOpensWithAllItsRecords)
{
    constexpr int Vehicles = 40;
    write(catalogPath(), catalogOf(Vehicles));
    // The fixed seed repeats the same delays, from 0 to 249 ms, on each run.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 20; ++round) {
        const int delayMs = static_cast<int>(random.bounded(250));
        SCOPED_TRACE(testing::Message() << "round " << round << ", killed " << delayMs << " ms into saving");
        QProcess child;
        // The last argument starts the child's clock 100000 seconds later per round. At 61 seconds
        // a reading, about 1639 readings fit before the next round's start time, which keeps the
        // backup times of the rounds apart.
        child.start(QStringLiteral(TESMAR_SAFETY_CHILD),
                    {QStringLiteral("save-loop"), dir.path(), QString::number(round * 100000)});
        ASSERT_TRUE(child.waitForStarted(10000));
        // The child prints only after its first save has succeeded, so the delay counts from
        // there.
        ASSERT_TRUE(child.waitForReadyRead(30000)) << child.readAllStandardError().toStdString();
        QThread::msleep(delayMs);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(20000));
        // A child that gave up with code 2 or 3 would exit normally, and the round would have
        // tested no kill.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child ended by itself";

        CatalogSession reopened(dir.path());
        ASSERT_TRUE(reopened.open());
        ASSERT_EQ(reopened.catalog().count(), Vehicles);
        for (int i = 0; i < Vehicles; ++i) {
            ASSERT_EQ(reopened.catalog().read(i)[VehicleField::Codigo], "V" + QString::number(i));
        }
        for (const BackupFolder::Entry& copy : BackupFolder(catalogPath()).list()) {
            EXPECT_EQ(copy.vehicles, Vehicles) << copy.path.toStdString();
        }
        SaveLeftovers::remove(catalogPath(), path("jpg"));
        const QStringList hidden = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden) +
                                   QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : hidden) {
            EXPECT_FALSE(name.contains(".tmp")) << name.toStdString();
        }
    }
}

} // namespace
