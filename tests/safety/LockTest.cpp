/*
 * Tests the catalog lock between real processes. startHolder runs the child program, which tries
 * to take the lock, reports the outcome on one line and keeps its CatalogLock alive until its
 * standard input closes, which stop brings about. The tests set such children against a
 * CatalogLock of their own.
 */
#include "CatalogLock.h"
#include "SafetyFixture.h"

#include <QProcess>
#include <QSysInfo>

#include <csignal>

namespace {

class CatalogLockTest : public SafetyTest
{
protected:
    // Starts a second program that takes the lock of this catalog; returns what it says about the lock.
    QByteArray startHolder(QProcess& holder)
    {
        holder.start(QStringLiteral(TESMAR_SAFETY_CHILD), {QStringLiteral("hold-lock"), catalogPath()});
        if (!holder.waitForStarted(10000) || !holder.waitForReadyRead(20000)) {
            // Matches none of the child's answers, so a child that does not start or stays silent
            // fails the comparison in the test.
            return "<no answer>";
        }
        return holder.readLine().trimmed();
    }
    static void stop(QProcess& holder)
    {
        // End of input ends the child's getchar loop, so holdLock returns and its lock is
        // destroyed normally, unlike after a kill.
        holder.closeWriteChannel();
        holder.waitForFinished(20000);
    }
};

TEST_F(CatalogLockTest, ASecondProgramIsRefusedWhileTheFirstRunsAndTakesOverOnceItWasKilled)
{
    QProcess first;
    ASSERT_EQ(startHolder(first), "held");

    CatalogLock mine(catalogPath());
    EXPECT_EQ(mine.acquire(), CatalogLock::Status::HeldElsewhere);
    EXPECT_FALSE(mine.isHeld());

    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(20000));
    // SIGKILL runs no destructor. Checking for the file first proves that acquire() below takes
    // over a leftover lock rather than finding none.
    ASSERT_TRUE(QFileInfo::exists(mine.lockPath())) << "the killed program leaves its lock behind";
    EXPECT_EQ(mine.acquire(), CatalogLock::Status::Held);

    QProcess second;
    EXPECT_EQ(startHolder(second), "elsewhere");
    stop(second);
}

TEST_F(CatalogLockTest, ALockIsGoneWhenItsHolderEnds)
{
    QString lockPath;
    {
        CatalogLock lock(catalogPath());
        ASSERT_EQ(lock.acquire(), CatalogLock::Status::Held);
        // Copied out of the block so the path can still be checked once the lock object is gone.
        lockPath = lock.lockPath();
        EXPECT_TRUE(QFileInfo(lockPath).fileName().startsWith('.'));
        EXPECT_TRUE(QFileInfo::exists(lockPath));
    }
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    QProcess next;
    EXPECT_EQ(startHolder(next), "held");
    stop(next);
}

TEST_F(CatalogLockTest, AStaleLockOfAProcessThatNoLongerExistsIsTakenOver)
{
    CatalogLock lock(catalogPath());
    // A process number beyond any the system hands out, on this machine.
    write(lock.lockPath(), "2147483000\ntesmar\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    EXPECT_EQ(lock.acquire(), CatalogLock::Status::Held);
}

TEST_F(CatalogLockTest, AFolderThatCannotHoldTheLockIsUnavailable)
{
    // A plain file stands where the lock's parent folder would be, so no lock file can be created
    // there.
    write(path("archivo"), "a file, not a folder");
    CatalogLock lock(path("archivo/tesmar.xml"));
    EXPECT_EQ(lock.acquire(), CatalogLock::Status::Unavailable);
    EXPECT_FALSE(lock.isHeld());
}

} // namespace
