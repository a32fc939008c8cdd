#include "SftpReplacer.h"

#include <QFile>

#include <libssh/libssh.h>

#include <cstdint>
#include <optional>

namespace {

constexpr std::uint8_t FxpInit = 1;
constexpr std::uint8_t FxpVersion = 2;
constexpr std::uint8_t FxpStatus = 101;
constexpr std::uint8_t FxpExtended = 200;
constexpr std::uint32_t FxOk = 0;
constexpr std::uint32_t MaxPacketBytes = 256 * 1024; // a VERSION or STATUS packet is far smaller
const QByteArray PosixRename = "posix-rename@openssh.com";

void putUint32(QByteArray& out, std::uint32_t value)
{
    out.append(static_cast<char>((value >> 24) & 0xff));
    out.append(static_cast<char>((value >> 16) & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
    out.append(static_cast<char>(value & 0xff));
}

void putString(QByteArray& out, const QByteArray& text)
{
    putUint32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// Reads fields off a received packet; any read past its end marks it broken.
class Reader
{
public:
    explicit Reader(const QByteArray& bytes)
        : m_bytes(bytes)
    {}
    std::uint32_t uint32()
    {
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
    std::uint32_t nextId = 1;
    int timeoutMs = 30000;

    ~Impl() { close(); }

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
        putUint32(packet, static_cast<std::uint32_t>(payload.size()));
        packet.append(payload);
        qsizetype sent = 0;
        while (sent < packet.size()) {
            const int n = ssh_channel_write(channel, packet.constData() + sent, static_cast<uint32_t>(packet.size() - sent));
            if (n <= 0) {
                return false;
            }
            sent += n;
        }
        return true;
    }

    bool readExactly(char* into, std::uint32_t size)
    {
        std::uint32_t got = 0;
        while (got < size) {
            const int n = ssh_channel_read_timeout(channel, into + got, size - got, 0, timeoutMs);
            if (n <= 0) {
                return false;
            }
            got += static_cast<std::uint32_t>(n);
        }
        return true;
    }

    // The next packet's payload (type byte first); nothing when the connection failed.
    std::optional<QByteArray> receive()
    {
        char header[4];
        if (!readExactly(header, 4)) {
            return std::nullopt;
        }
        const std::uint32_t size = Reader(QByteArray(header, 4)).uint32();
        if (size == 0 || size > MaxPacketBytes) {
            return std::nullopt;
        }
        QByteArray payload(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (!readExactly(payload.data(), size)) {
            return std::nullopt;
        }
        return payload;
    }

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
    const unsigned int port = static_cast<unsigned int>(login.port);
    const long timeout = login.timeoutSeconds;
    const int noConfig = 0;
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
