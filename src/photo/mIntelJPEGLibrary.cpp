#include "mIntelJPEGLibrary.h"

#include "FileMode.h"
#include "ProgramName.h"
#include "RaisedError.h"
#include "cDIBSection.h"

#include <QFile>
#include <QRandomGenerator>

#include <turbojpeg.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Raise(const QString& description, int code)
{
    throw RaisedError(
        JpegLibraryError, ProgramName() + QStringLiteral(".mIntelJPEGLibrary"), description + QString::number(code));
}

[[noreturn]] void RaiseInitError(int code)
{
    Raise(QStringLiteral("Failed to initialise the IJL library: "), code);
}

[[noreturn]] void RaiseWriteError(int code)
{
    Raise(QStringLiteral("Failed to save to JPG "), code);
}

int LastErrno()
{
    return errno != 0 ? errno : EIO;
}

struct TjDestroy
{
    void operator()(void* handle) const { tjDestroy(handle); }
};

struct TjFree
{
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// What a replaced file hands on to its successor.
struct Inheritance
{
    bool found = false;
    // Its permission bits forbid writing it: it is not replaced either.
    bool writeProtected = false;
    mode_t mode = 0;
    timespec times[2] = {}; // last access, last modification (the order futimens takes)
};

Inheritance InheritanceOf(const QByteArray& path)
{
    Inheritance old;
    struct stat st = {};
    // Only a regular file hands anything on; a symbolic link is replaced as it is, never followed.
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        old.found = true;
        old.writeProtected = FileMode::isWriteProtected(st);
        old.mode = st.st_mode & 07777;
        old.times[0] = st.st_atim;
        old.times[1] = st.st_mtim;
    }
    return old;
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        return QByteArrayLiteral(".");
    }
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// A new file beside the target, removed again unless it is renamed into place.
class TemporaryFile
{
public:
    explicit TemporaryFile(const QByteArray& folder)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Hidden and not named .jpg, so nothing that lists photos picks it up.
            m_path = folder + "/.tesmar-" + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
            m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0 || errno != EEXIST) {
                break;
            }
        }
        if (m_fd < 0) {
            m_error = LastErrno();
            m_path.clear();
        }
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_path.isEmpty()) {
            ::unlink(m_path.constData());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd; }
    // errno of the failed creation, 0 when the file is open.
    int error() const { return m_error; }

    // Each returns 0 or the errno of the failure.
    int write(const unsigned char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return LastErrno();
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
        return 0;
    }
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : LastErrno();
    }
    int renameTo(const QByteArray& target)
    {
        if (::rename(m_path.constData(), target.constData()) != 0) {
            return LastErrno();
        }
        m_path.clear();
        return 0;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    int m_error = 0;
};

void SyncFolder(const QByteArray& folder)
{
    // Makes the rename itself durable; a folder that cannot be synced loses nothing already written.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool SaveDIBToJPEG(const cDIBSection& dibThis, const QString& strFileName, int lQuality)
{
    const std::unique_ptr<void, TjDestroy> encoder(tjInitCompress());
    if (!encoder) {
        RaiseInitError(JpegEncoderFailure);
    }
    if (dibThis.DIBSectionBitsPtr() == nullptr) {
        RaiseWriteError(JpegEncoderFailure);
    }

    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    const int status = tjCompress2(encoder.get(),
                                   dibThis.DIBSectionBitsPtr(),
                                   dibThis.Width(),
                                   dibThis.BytesPerScanLine(),
                                   dibThis.Height(),
                                   TJPF_BGR,
                                   &encoded,
                                   &encodedSize,
                                   TJSAMP_420,
                                   lQuality,
                                   TJFLAG_BOTTOMUP);
    const std::unique_ptr<unsigned char, TjFree> jpeg(encoded);
    if (status != 0) {
        RaiseWriteError(JpegEncoderFailure);
    }

    const QByteArray path = QFile::encodeName(strFileName);
    if (path.isEmpty()) {
        RaiseWriteError(ENOENT);
    }
    if (path.contains('\0')) {
        // The system would read the path only up to the NUL: another file than the one named.
        RaiseWriteError(EINVAL);
    }
    const Inheritance old = InheritanceOf(path);
    if (old.writeProtected) {
        // A rename would replace it all the same; a plain write would have been refused.
        RaiseWriteError(EACCES);
    }
    const QByteArray folder = FolderOf(path);

    TemporaryFile file(folder);
    if (file.error() != 0) {
        RaiseWriteError(file.error());
    }
    if (const int error = file.write(jpeg.get(), encodedSize); error != 0) {
        RaiseWriteError(error);
    }
    if (old.found) {
        // Times first, permissions last; a failure here costs the old stamps, not the photo.
        ::futimens(file.fd(), old.times);
        ::fchmod(file.fd(), old.mode);
    }
    if (::fsync(file.fd()) != 0) {
        RaiseWriteError(LastErrno());
    }
    if (const int error = file.close(); error != 0) {
        RaiseWriteError(error);
    }
    if (const int error = file.renameTo(path); error != 0) {
        RaiseWriteError(error);
    }
    SyncFolder(folder);
    return true;
}
