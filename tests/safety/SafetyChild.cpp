// A second program for the tests: holds the catalog lock, or saves the catalog over and over until it is killed.
//
//   tesmar_safety_child hold-lock CATALOG        prints "held", "elsewhere" or "unavailable", then waits for
//                                                its standard input to close
//   tesmar_safety_child save-loop FOLDER SECONDS saves the catalog in FOLDER with backups, its clock starting
//                                                SECONDS after a fixed time; prints "saving" once under way

#include "CatalogLock.h"
#include "CatalogSafety.h"
#include "CatalogSession.h"

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <cstring>

namespace {

int holdLock(const QString& catalog)
{
    CatalogLock lock(catalog);
    switch (lock.acquire()) {
    case CatalogLock::Status::Held:
        std::puts("held");
        break;
    case CatalogLock::Status::HeldElsewhere:
        std::puts("elsewhere");
        break;
    case CatalogLock::Status::Unavailable:
        std::puts("unavailable");
        break;
    }
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

int saveLoop(const QString& folder, qint64 offsetSeconds)
{
    CatalogSession session(folder);
    if (!session.open()) {
        return 2;
    }
    int calls = 0;
    const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(offsetSeconds);
    // Every save a minute after the one before, so that every save also makes a backup.
    CatalogSafety guard(session, {}, 5, [&] { return start.addSecs(61 * calls++); });
    const int count = session.catalog().count();
    for (unsigned round = 0;; ++round) {
        const int index = static_cast<int>(round % static_cast<unsigned>(count));
        VehicleRecord record = session.catalog().read(index);
        // Sizes that change from save to save, so a cut-off file would show.
        record[VehicleField::Observaciones] = QString((round * 7919u) % 20000u, QLatin1Char('x'));
        session.writeBack(index, record);
        if (session.save() != CatalogSession::SaveStatus::Saved) {
            return 3;
        }
        if (round == 0) {
            std::puts("saving");
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "hold-lock") == 0) {
        return holdLock(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 4 && std::strcmp(argv[1], "save-loop") == 0) {
        return saveLoop(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    }
    std::fputs("usage: tesmar_safety_child hold-lock CATALOG | save-loop FOLDER SECONDS\n", stderr);
    return 1;
}
