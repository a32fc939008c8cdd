/*
 * Builds and reads SFTP packets itself over a libssh channel, to rename over an existing file in
 * one step and to upload many files with their requests overlapping. A session starts with open,
 * which connects, checks the host key, logs in and notes whether the server offers the rename
 * extension. After that replace sends one request and waits for its answer, while uploadAll keeps
 * many under way and matches the answers by request id. Both share one channel and one id counter,
 * so a lost, malformed or unexpected packet closes the session, and open must be called again
 * before further use.
 */
#include "SftpReplacer.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <libssh/libssh.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace {

constexpr std::uint8_t FxpInit = 1;
constexpr std::uint8_t FxpVersion = 2;
constexpr std::uint8_t FxpOpen = 3;
constexpr std::uint8_t FxpClose = 4;
constexpr std::uint8_t FxpWrite = 6;
constexpr std::uint8_t FxpStatus = 101;
constexpr std::uint8_t FxpHandle = 102;
constexpr std::uint8_t FxpExtended = 200;
constexpr std::uint32_t FxOk = 0;
constexpr std::uint32_t FxNoSuchFile = 2;
constexpr std::uint32_t FxPermissionDenied = 3;
// Truncating matters when the new file is shorter than the one it replaces, whose old tail would
// otherwise remain. It also means the old contents are gone as soon as the OPEN succeeds, before
// the first write.
constexpr std::uint32_t FxfWriteCreateTruncate = 0x02 | 0x08 | 0x10;
constexpr std::uint32_t AttrPermissions = 0x04;
constexpr std::uint32_t NewFileMode = 0644; // what libcurl asks for a file it creates
constexpr qsizetype WriteChunkBytes = 32 * 1024; // every server takes writes this long
// Files with requests in flight at once, and their bytes: enough to keep the link busy over
// a slow one, little enough that the server's replies never fill the channel.
constexpr int MaxFilesInFlight = 32;
// Checked before a file is started, not while it is sent, so one file may go past it: with 1 MiB
// in flight a 10 MiB file still starts, and the next waits until the total is below 2 MiB again.
constexpr qsizetype MaxBytesInFlight = 2 * 1024 * 1024;
constexpr int ReadSliceMs = 200; // how soon a cancel is seen while waiting for the server
constexpr std::uint32_t MaxPacketBytes = 256 * 1024; // a VERSION or STATUS packet is far smaller
const QByteArray PosixRename = "posix-rename@openssh.com";

// Highest byte first, as SFTP sends its numbers: 300 becomes 00 00 01 2c.
void putUint32(QByteArray& out, std::uint32_t value)
{
    out.append(static_cast<char>((value >> 24) & 0xff));
    out.append(static_cast<char>((value >> 16) & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
    out.append(static_cast<char>(value & 0xff));
}

void putUint64(QByteArray& out, std::uint64_t value)
{
    putUint32(out, static_cast<std::uint32_t>(value >> 32));
    putUint32(out, static_cast<std::uint32_t>(value & 0xffffffffu));
}

// The length counts bytes, not characters, and no terminator follows: "año" in UTF-8 goes out as
// 00 00 00 04 and four bytes.
void putString(QByteArray& out, const QByteArray& text)
{
    putUint32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// A refused upload in the words the libcurl session uses for the same refusal.
FtpStatus uploadRefused(std::uint32_t code)
{
    // The text travels as the status's lastResponse, where a reply of the server would be; codes
    // other than these two share the last text.
    const QString text = code == FxNoSuchFile         ? QStringLiteral("El servidor SFTP no encuentra el archivo o la carpeta.")
                         : code == FxPermissionDenied ? QStringLiteral("El servidor SFTP no da permiso para esa operación.")
                                                      : QStringLiteral("El servidor SFTP no aceptó el archivo enviado.");
    return FtpStatus::failure(FtpError::ExtendedError, text.toUtf8());
}

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

// Reads fields off a received packet; any read past its end marks it broken.
class Reader
{
public:
    // Keeps its own QByteArray, so it may be built on a temporary, as receive does with the packet
    // header.
    explicit Reader(const QByteArray& bytes)
        : m_bytes(bytes)
    {}
    std::uint32_t uint32()
    {
        // A failed read returns 0 and leaves the position where it was. The broken mark is never
        // cleared, so a caller may read several fields in a row and check broken() once before
        // using them.
        if (m_at + 4 > m_bytes.size()) {
            m_broken = true;
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | static_cast<std::uint8_t>(m_bytes[m_at++]);
        }
        return value;
    }
    std::uint8_t byte()
    {
        if (m_at >= m_bytes.size()) {
            m_broken = true;
            return 0;
        }
        return static_cast<std::uint8_t>(m_bytes[m_at++]);
    }
    QByteArray string()
    {
        const std::uint32_t size = uint32();
        // The announced size comes from the server, so it is compared with the bytes left before
        // anything is taken: a length of 50 with 10 bytes remaining breaks the reader and yields
        // an empty text.
        if (m_broken || size > static_cast<std::uint32_t>(m_bytes.size() - m_at)) {
            m_broken = true;
            return {};
        }
        const QByteArray text = m_bytes.mid(m_at, size);
        m_at += size;
        return text;
    }
    bool atEnd() const { return m_at >= m_bytes.size(); }
    bool broken() const { return m_broken; }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
    bool m_broken = false;
};

} // namespace

struct SftpReplacer::Impl
{
    ssh_session session = nullptr;
    ssh_channel channel = nullptr;
    bool extension = false;
    // Ties each reply to its request. close() does not reset it, so a reopened session goes on
    // counting.
    std::uint32_t nextId = 1;
    // The longest silence accepted while waiting for a reply; open sets it from the login's
    // seconds.
    int timeoutMs = 30000;

    ~Impl() { close(); }

    // The channel belongs to the session and so goes first. Clearing the pointers makes a second
    // call harmless, which the destructor relies on after a failure has already closed everything,
    // and turns canReplace and canUpload false.
    void close()
    {
        if (channel) {
            ssh_channel_close(channel);
            ssh_channel_free(channel);
            channel = nullptr;
        }
        if (session) {
            ssh_disconnect(session);
            ssh_free(session);
            session = nullptr;
        }
        extension = false;
    }

    bool send(const QByteArray& payload)
    {
        QByteArray packet;
        // The length in front does not count its own four bytes: the 5-byte INIT payload makes a
        // 9-byte packet.
        putUint32(packet, static_cast<std::uint32_t>(payload.size()));
        packet.append(payload);
        qsizetype sent = 0;
        // One write may take only part of the packet, so the rest is offered again until all of it
        // is gone.
        while (sent < packet.size()) {
            const int n = ssh_channel_write(channel, packet.constData() + sent, static_cast<uint32_t>(packet.size() - sent));
            if (n <= 0) {
                return false;
            }
            sent += n;
        }
        return true;
    }

    // False when the connection failed, the server said nothing for timeoutMs, or the cancel
    // flag (may be null) was set.
    bool readExactly(char* into, std::uint32_t size, const std::atomic<bool>* cancelled)
    {
        using Clock = std::chrono::steady_clock;
        std::uint32_t got = 0;
        auto lastHeard = Clock::now();
        while (got < size) {
            // Waits in short slices so that the cancel flag is looked at between them. The silence
            // limit runs from the last bytes heard, so a slow reply that keeps arriving does not
            // time out. After a false return part of a packet may have been consumed, which is why
            // the callers close the session.
            const int n = ssh_channel_read_timeout(channel, into + got, size - got, 0, ReadSliceMs);
            if (n < 0 || (n == 0 && ssh_channel_is_eof(channel)) || (cancelled && cancelled->load()) ||
                Clock::now() - lastHeard > std::chrono::milliseconds(timeoutMs)) {
                return false;
            }
            if (n > 0) {
                got += static_cast<std::uint32_t>(n);
                lastHeard = Clock::now();
            }
        }
        return true;
    }

    // The next packet's payload (type byte first); nothing when the connection failed.
    std::optional<QByteArray> receive(const std::atomic<bool>* cancelled = nullptr)
    {
        char header[4];
        if (!readExactly(header, 4, cancelled)) {
            return std::nullopt;
        }
        const std::uint32_t size = Reader(QByteArray(header, 4)).uint32();
        // Refuses a length before memory is reserved for it; a payload of 0 bytes would lack even
        // its type byte.
        if (size == 0 || size > MaxPacketBytes) {
            return std::nullopt;
        }
        QByteArray payload(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (!readExactly(payload.data(), size, cancelled)) {
            return std::nullopt;
        }
        return payload;
    }

    // Runs only once open has matched the host key, so the password is not sent to a host that
    // failed that check. The key file is tried first; no passphrase is supplied, so a key that
    // needs one fails to import and the password, unless empty, is tried next. The user name is
    // null in both calls because open has set it on the session.
    bool authenticate(const SftpReplacerLogin& login)
    {
        if (!login.privateKeyFile.isEmpty()) {
            ssh_key key = nullptr;
            if (ssh_pki_import_privkey_file(QFile::encodeName(login.privateKeyFile).constData(), nullptr, nullptr, nullptr, &key) == SSH_OK) {
                const int result = ssh_userauth_publickey(session, nullptr, key);
                ssh_key_free(key);
                if (result == SSH_AUTH_SUCCESS) {
                    return true;
                }
            }
        }
        return !login.password.isEmpty() &&
               ssh_userauth_password(session, nullptr, login.password.toUtf8().constData()) == SSH_AUTH_SUCCESS;
    }
};

SftpReplacer::SftpReplacer()
    : d(std::make_unique<Impl>())
{}

SftpReplacer::~SftpReplacer() = default;

// Drops any earlier session first, and leaves none behind on failure. True means the channel is
// ready for uploads; the rename extension may still be missing, so canReplace has to be asked
// separately.
bool SftpReplacer::open(const SftpReplacerLogin& login)
{
    d->close();
    d->timeoutMs = login.timeoutSeconds * 1000;
    d->session = ssh_new();
    if (!d->session) {
        return false;
    }
    const QByteArray host = login.host.toUtf8();
    const QByteArray user = login.user.toUtf8();
    const QByteArray knownHosts = QFile::encodeName(login.knownHostsFile);
    // ssh_options_set reads the port and the timeout through untyped pointers, so these must stay
    // an unsigned int and a long.
    const unsigned int port = static_cast<unsigned int>(login.port);
    const long timeout = login.timeoutSeconds;
    const int noConfig = 0;
    // With the global list pointed at /dev/null and the configuration files left unread, only the
    // given known_hosts file and login decide which host is reached and which key is accepted.
    if (ssh_options_set(d->session, SSH_OPTIONS_HOST, host.constData()) != SSH_OK ||
        ssh_options_set(d->session, SSH_OPTIONS_PORT, &port) != SSH_OK ||
        ssh_options_set(d->session, SSH_OPTIONS_USER, user.constData()) != SSH_OK ||
        ssh_options_set(d->session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData()) != SSH_OK ||
        ssh_options_set(d->session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") != SSH_OK ||
        ssh_options_set(d->session, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK ||
        ssh_options_set(d->session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig) != SSH_OK) {
        d->close();
        return false;
    }
    // Only a key known_hosts already holds: the first connection asked whatever had to be asked.
    if (ssh_connect(d->session) != SSH_OK || ssh_session_is_known_server(d->session) != SSH_KNOWN_HOSTS_OK ||
        !d->authenticate(login)) {
        d->close();
        return false;
    }
    d->channel = ssh_channel_new(d->session);
    if (!d->channel || ssh_channel_open_session(d->channel) != SSH_OK || ssh_channel_request_sftp(d->channel) != SSH_OK) {
        d->close();
        return false;
    }
    QByteArray init;
    init.append(static_cast<char>(FxpInit));
    putUint32(init, 3);
    const std::optional<QByteArray> version = d->send(init) ? d->receive() : std::nullopt;
    if (!version) {
        d->close();
        return false;
    }
    Reader reader(*version);
    if (reader.byte() != FxpVersion) {
        d->close();
        return false;
    }
    reader.uint32(); // the server's version: the extension does not depend on it
    // The rest of the packet is name and data pairs. The broken check is needed to end the loop: a
    // failed read does not advance, so stray bytes at the end would keep atEnd false forever.
    while (!reader.atEnd() && !reader.broken()) {
        const QByteArray name = reader.string();
        const QByteArray data = reader.string();
        if (!reader.broken() && name == PosixRename && data == "1") {
            d->extension = true;
        }
    }
    return true;
}

bool SftpReplacer::canReplace() const
{
    return d->session && d->extension;
}

// IncorrectHandleState means nothing was sent, and ExtendedError that the server refused while the
// session stays usable. ConnectionAborted means the session was closed without a valid answer, so
// the rename may or may not have happened.
FtpStatus SftpReplacer::replace(const QString& from, const QString& to)
{
    if (!canReplace()) {
        return FtpStatus::failure(FtpError::IncorrectHandleState);
    }
    const std::uint32_t id = d->nextId++;
    QByteArray request;
    request.append(static_cast<char>(FxpExtended));
    putUint32(request, id);
    putString(request, PosixRename);
    putString(request, from.toUtf8());
    putString(request, to.toUtf8());
    const std::optional<QByteArray> answer = d->send(request) ? d->receive() : std::nullopt;
    if (!answer) {
        d->close();
        return FtpStatus::failure(FtpError::ConnectionAborted);
    }
    Reader reader(*answer);
    // Only one request is outstanding here, so an answer with another type or id shows the stream
    // is out of step.
    if (reader.byte() != FxpStatus || reader.uint32() != id) {
        d->close();
        return FtpStatus::failure(FtpError::ConnectionAborted);
    }
    const std::uint32_t code = reader.uint32();
    if (reader.broken()) {
        d->close();
        return FtpStatus::failure(FtpError::ConnectionAborted);
    }
    if (code == FxOk) {
        return FtpStatus::ok();
    }
    return FtpStatus::failure(FtpError::ExtendedError,
                              QStringLiteral("El servidor SFTP no pudo reemplazar el archivo.").toUtf8());
}

bool SftpReplacer::canUpload() const
{
    return d->session && d->channel;
}

namespace {

// A file of uploadAll whose requests are in flight.
struct InFlight
{
    // The local size when the file was started; finish subtracts this same figure, so the total
    // stays right even if the file changes meanwhile.
    qsizetype bytes = 0;
    int pending = 0;       // requests sent whose reply has not come
    bool opened = false;   // the server gave a handle: the file ends with its CLOSE reply
    // The first failure, which later replies do not overwrite; empty at the end means success.
    std::optional<FtpStatus> failure;
};

} // namespace

// True when no reply is left outstanding, false when the connection was unusable or was lost. In
// either case done is called only for files whose outcome is known: those in flight at a loss, and
// those not started because of stop, are not reported.
bool SftpReplacer::uploadAll(const QList<SftpUpload>& files,
                             const UploadDone& done,
                             const std::function<bool()>& stop,
                             const std::atomic<bool>* cancelled)
{
    if (!canUpload()) {
        return false;
    }
    // Request id -> the file it belongs to (by its index into files).
    QHash<std::uint32_t, int> owners;
    QHash<int, InFlight> flying;
    qsizetype bytesInFlight = 0;
    int next = 0;
    const auto finish = [&](int index) {
        // Taken out before done is told, which frees its place and its bytes for the next file.
        const InFlight file = flying.take(index);
        bytesInFlight -= file.bytes;
        if (done) {
            done(index, file.failure.value_or(FtpStatus::ok()));
        }
    };
    const auto request = [&](std::uint8_t type, int index, const QByteArray& body) {
        const std::uint32_t id = d->nextId++;
        QByteArray packet;
        packet.append(static_cast<char>(type));
        putUint32(packet, id);
        packet.append(body);
        owners.insert(id, index);
        // When a reply is being handled the entry already exists, so this lookup inserts nothing
        // and the loop's reference to it stays valid.
        ++flying[index].pending;
        return d->send(packet);
    };
    const auto lost = [&] {
        d->close();
        return false;
    };

    for (;;) {
        // Tops up the files in flight, then the loop handles a single reply and comes back here. A
        // stop ends only the starting of files; those under way are still seen through to their
        // last reply.
        while (next < files.size() && flying.size() < MaxFilesInFlight && bytesInFlight < MaxBytesInFlight &&
               !(stop && stop())) {
            const int index = next++;
            const SftpUpload& file = files[index];
            const QFileInfo local(file.local);
            // A path or local file refused here is reported at once, sends nothing and takes no
            // place among the files in flight.
            if (file.remote.isEmpty() || file.remote.endsWith(u'/') || hasControlCharacter(file.remote)) {
                if (done) {
                    done(index, FtpStatus::failure(FtpError::InvalidUrl));
                }
                continue;
            }
            if (!local.isFile()) {
                if (done) {
                    done(index, FtpStatus::failure(FtpError::FileNotFound));
                }
                continue;
            }
            QByteArray open;
            putString(open, file.remote.toUtf8());
            putUint32(open, FxfWriteCreateTruncate);
            putUint32(open, AttrPermissions);
            putUint32(open, NewFileMode);
            flying[index].bytes = local.size();
            bytesInFlight += local.size();
            if (!request(FxpOpen, index, open)) {
                return lost();
            }
        }
        if (flying.isEmpty()) {
            return true;
        }
        if (cancelled && cancelled->load()) {
            return lost(); // replies still due would be taken for those of later requests
        }
        const std::optional<QByteArray> answer = d->receive(cancelled);
        if (!answer) {
            return lost();
        }
        Reader reader(*answer);
        const std::uint8_t type = reader.byte();
        const std::uint32_t id = reader.uint32();
        // Replies of different files may arrive interleaved, so the id alone says whose this is.
        // Each id is erased once answered, and a repeated or unknown one ends the connection.
        const auto owner = owners.find(id);
        if (reader.broken() || owner == owners.end()) {
            return lost();
        }
        const int index = owner.value();
        owners.erase(owner);
        InFlight& file = flying[index];
        --file.pending;
        // A second handle for the same file fails this test and is caught by the type check
        // further down.
        if (type == FxpHandle && !file.opened) {
            const QByteArray handle = reader.string();
            if (reader.broken()) {
                return lost();
            }
            file.opened = true;
            QFile local(files[index].local);
            if (!local.open(QIODevice::ReadOnly)) {
                // The server has already opened the remote file, so the failure is only noted: the
                // loop below is skipped and the CLOSE still goes out to release the handle.
                file.failure = FtpStatus::failure(local.exists() ? FtpError::ReadFault : FtpError::FileNotFound);
            }
            // Every write goes out at once, the CLOSE behind them: the server takes a handle's
            // requests in order, so the CLOSE reply comes last.
            for (std::uint64_t offset = 0; !file.failure;) {
                // A file of 70000 bytes goes out as chunks of 32768, 32768 and 4464 at offsets 0,
                // 32768 and 65536, which with the CLOSE leaves four replies pending. An empty file
                // sends the CLOSE alone.
                const QByteArray chunk = local.read(WriteChunkBytes);
                if (chunk.isEmpty()) {
                    // An empty chunk means either the end of the file or a failed read; only the
                    // error state tells them apart.
                    if (local.error() != QFileDevice::NoError) {
                        file.failure = FtpStatus::failure(FtpError::ReadFault);
                    }
                    break;
                }
                QByteArray write;
                putString(write, handle);
                putUint64(write, offset);
                putString(write, chunk);
                if (!request(FxpWrite, index, write)) {
                    return lost();
                }
                offset += static_cast<std::uint64_t>(chunk.size());
            }
            QByteArray close;
            putString(close, handle);
            if (!request(FxpClose, index, close)) {
                return lost();
            }
            continue;
        }
        if (type != FxpStatus) {
            return lost();
        }
        const std::uint32_t code = reader.uint32();
        if (reader.broken()) {
            return lost();
        }
        // A refused write does not end the file here, since the replies to its other requests are
        // still due and must be matched first.
        if (code != FxOk && !file.failure) {
            file.failure = uploadRefused(code);
        }
        // A refused OPEN ends the file; an opened one ends with its last reply, the CLOSE's.
        if (file.pending == 0) {
            // Reached with the OPEN's reply only if no handle came, because a handle queues at
            // least a CLOSE and goes back to the top of the loop.
            finish(index);
        }
    }
}
