/*
 * Writes a file's new content beside it and swaps it in with a rename. open() settles the real
 * target and creates the temporary file, write() may then be called repeatedly, and commit() ends
 * the work. A failed write is remembered in m_failed, which makes later writes and the commit fail
 * too, and the destructor removes a temporary file that was not committed.
 */
#include "AtomicFile.h"

#include "FileMode.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".".
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        return QByteArrayLiteral(".");
    }
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

AtomicFile::AtomicFile(const QString& path)
    : m_path(path)
{}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_temp.isEmpty() && !m_committed) {
        ::unlink(m_temp.constData());
    }
}

bool AtomicFile::open()
{
    m_target = QFile::encodeName(m_path);
    if (m_target.isEmpty() || m_target.contains('\0') || m_target.endsWith('/')) {
        return false;
    }
    struct stat st
    {
    };
    if (::lstat(m_target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The rename must hit the file behind the link, or it would put a plain file in the link's
        // place.
        if (char* resolved = ::realpath(m_target.constData(), nullptr)) {
            m_target = resolved;
            std::free(resolved);
        }
    }
    const bool exists = ::stat(m_target.constData(), &st) == 0;
    if (!exists && errno != ENOENT) {
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        return false; // a folder or a device is not ours to replace
    }
    if (exists && FileMode::isWriteProtected(st)) {
        return false; // made read-only: a rename would replace it where a plain write would be refused
    }

    const qsizetype slash = m_target.lastIndexOf('/');
    const QByteArray base = m_target.mid(slash + 1);
    const QByteArray folder = folderOf(m_target);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QByteArray suffix = QByteArray::number(QRandomGenerator::global()->generate(), 36);
        m_temp = folder + '/' + '.' + base + ".tmp" + suffix;
        // O_EXCL refuses a name already in use, so another writer's temporary file is not
        // overwritten; the loop then tries a new suffix.
        m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (m_fd < 0) {
        m_temp.clear();
        return false;
    }
    if (exists) {
        // The mode given at creation is narrowed by the umask, so the old file's bits are set
        // explicitly.
        if (::fchmod(m_fd, st.st_mode & 07777) != 0) {
            m_failed = true;
            return false;
        }
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(m_fd, st.st_uid, st.st_gid); // best effort
        }
    }
    return true;
}

bool AtomicFile::write(const char* data, std::size_t size)
{
    while (!m_failed && size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            m_failed = true;
            break;
        }
        // A write may take just part of the data; the loop goes on with the rest.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return !m_failed;
}

bool AtomicFile::commit()
{
    if (m_fd < 0 || m_failed) {
        return false;
    }
    // The content must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    const bool synced = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!synced || !closed || ::rename(m_temp.constData(), m_target.constData()) != 0) {
        m_failed = true;
        return false;
    }
    m_committed = true;
    // Make the rename itself durable; the content is already safe either way.
    const int dir = ::open(folderOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
