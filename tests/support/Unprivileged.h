#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs check in a child process as an ordinary user, so that the system's permission refusals apply even when
// the tests run as the superuser (as in CI containers). A superuser parent's child first hands `folder` and its
// entries to the user "nobody" (uid and gid 65534) and becomes that user. Returns the check's result; false when
// the child could not be started, could not drop its privileges or did not end normally.
inline bool runUnprivileged(const QString& folder, const std::function<bool()>& check)
{
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        if (::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            QStringList paths{folder};
            for (const QString& entry :
                 QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                paths.append(folder + QLatin1Char('/') + entry);
            }
            for (const QString& path : paths) {
                if (::lchown(QFile::encodeName(path).constData(), nobody, nobody) != 0) {
                    ::_exit(2);
                }
            }
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                ::_exit(2);
            }
        }
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
