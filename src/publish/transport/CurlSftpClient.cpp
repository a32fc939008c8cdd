#include "CurlSftpClient.h"

#include "CurlFtpClient.h"
#include "CurlTransfer.h"
#include "FtpAccount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

using curltransfer::EasyHandle;
using curltransfer::FileHandle;
using curltransfer::hasControlCharacter;
using curltransfer::Slist;

// A path as an argument of libcurl's SFTP commands: always quoted, so blanks and quotes in
// a name cannot split it.
QByteArray quotedPath(const QString& path)
{
    QByteArray quoted = path.toUtf8();
    quoted.replace("\\", "\\\\");
    quoted.replace("\"", "\\\"");
    return '"' + quoted + '"';
}

// The URL path of a remote path: "/~/" makes a relative path start at the login folder.
QByteArray urlPath(const QString& path)
{
    const QByteArray encoded = QUrl::toPercentEncoding(path, "/");
    return path.startsWith(u'/') ? encoded : "/~/" + encoded;
}

QString keyTypeName(curl_khtype type)
{
    switch (type) {
    case CURLKHTYPE_RSA1:
    case CURLKHTYPE_RSA:
        return QStringLiteral("RSA");
    case CURLKHTYPE_DSS:
        return QStringLiteral("DSA");
    case CURLKHTYPE_ECDSA:
        return QStringLiteral("ECDSA");
    case CURLKHTYPE_ED25519:
        return QStringLiteral("ED25519");
    default:
        return QStringLiteral("desconocido");
    }
}

// The text shown for a refusal of the SFTP server, in place of an FTP reply.
QByteArray refusalText(CURLcode code)
{
    switch (code) {
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("El servidor SFTP no encuentra el archivo o la carpeta.").toUtf8();
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("El servidor SFTP no da permiso para esa operación.").toUtf8();
    case CURLE_REMOTE_DISK_FULL:
        return QStringLiteral("El servidor SFTP no tiene espacio libre.").toUtf8();
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("El servidor SFTP no aceptó el archivo enviado.").toUtf8();
    default:
        return QStringLiteral("El servidor SFTP rechazó la operación.").toUtf8();
    }
}

} // namespace

struct CurlSftpClient::Impl : curltransfer::Transfer
{
    SftpOptions options;
    EasyHandle easy;
    QByteArray baseUrl; // "sftp://host:port"
    enum class KeyVerdict
    {
        None,
        Changed,
        Refused
    } keyVerdict = KeyVerdict::None;
    QString knownHostsHost;
    HostKeyQuestion accountQuestion;

    QString sshFolder() const
    {
        return options.sshFolder.isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh") : options.sshFolder;
    }

    static int onHostKey(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* self)
    {
        auto* d = static_cast<Impl*>(self);
        if (match == CURLKHMATCH_OK) {
            return CURLKHSTAT_FINE;
        }
        if (match == CURLKHMATCH_MISMATCH) {
            d->keyVerdict = KeyVerdict::Changed;
            return CURLKHSTAT_REJECT;
        }
        const QByteArray blob = found->len == 0 ? QByteArray::fromBase64(QByteArray(found->key))
                                                : QByteArray(found->key, static_cast<qsizetype>(found->len));
        const HostKeyQuestion& question = d->accountQuestion ? d->accountQuestion : d->options.confirmKey;
        if (question && question(d->knownHostsHost, keyTypeName(found->keytype), fingerprint(blob))) {
            d->remember(blob);
            return CURLKHSTAT_FINE;
        }
        d->keyVerdict = KeyVerdict::Refused;
        return CURLKHSTAT_REJECT;
    }

    // Appends the host's key to known_hosts in OpenSSH's form, "[host]:port" off port 22 (libcurl's
    // own writing leaves the port out, which would trust the key on every port of the host).
    void remember(const QByteArray& blob) const
    {
        // The blob starts with the key's type name, as a 32-bit big-endian length and its bytes.
        if (blob.size() < 4) {
            return;
        }
        const auto length = (static_cast<quint32>(static_cast<uchar>(blob[0])) << 24) |
                            (static_cast<quint32>(static_cast<uchar>(blob[1])) << 16) |
                            (static_cast<quint32>(static_cast<uchar>(blob[2])) << 8) |
                            static_cast<quint32>(static_cast<uchar>(blob[3]));
        if (length == 0 || length > 64 || static_cast<qsizetype>(length) > blob.size() - 4) {
            return;
        }
        const QByteArray type = blob.mid(4, static_cast<qsizetype>(length));
        QDir().mkpath(sshFolder());
        QFile file(sshFolder() + QStringLiteral("/known_hosts"));
        const bool existed = file.exists();
        if (!file.open(QIODevice::ReadWrite)) {
            return;
        }
        if (!existed) {
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        QByteArray line = knownHostsHost.toUtf8() + ' ' + type + ' ' + blob.toBase64() + '\n';
        const qint64 size = file.size();
        if (size > 0 && file.seek(size - 1) && file.read(1) != "\n") {
            line.prepend('\n');
        }
        file.seek(file.size());
        file.write(line);
    }

    void resetRequestOptions()
    {
        Transfer::resetRequestOptions(easy.get());
        if (easy) {
            curl_easy_setopt(easy.get(), CURLOPT_QUOTE, nullptr);
        }
    }

    FtpStatus perform(const QByteArray& path)
    {
        struct ResetOnReturn
        {
            Impl* d;
            ~ResetOnReturn() { d->resetRequestOptions(); }
        } const reset{this};

        if (!easy) {
            return FtpStatus::failure(FtpError::IncorrectHandleState);
        }
        if (isCancelled()) {
            return FtpStatus::failure(FtpError::OperationCancelled);
        }
        CURL* h = easy.get();
        const QByteArray url = baseUrl + path;
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        startRequest();
        keyVerdict = KeyVerdict::None;

        const CURLcode result = curl_easy_perform(h);
        if (result == CURLE_OK) {
            return FtpStatus::ok();
        }
        if (bodyTooLong) {
            return FtpStatus::failure(FtpError::InternalError);
        }
        switch (result) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSH:
            if (keyVerdict == KeyVerdict::Changed) {
                return FtpStatus::failure(FtpError::SshHostKeyChanged);
            }
            if (keyVerdict == KeyVerdict::Refused) {
                return FtpStatus::failure(FtpError::SshHostKeyRefused);
            }
            return FtpStatus::failure(result == CURLE_SSH ? FtpError::SshFailure : FtpError::SshHostKeyChanged);
        case CURLE_LOGIN_DENIED:
            return FtpStatus::failure(FtpError::SshLoginDenied);
        case CURLE_QUOTE_ERROR:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_DISK_FULL:
        case CURLE_UPLOAD_FAILED:
        case CURLE_REMOTE_FILE_EXISTS:
            return FtpStatus::failure(FtpError::ExtendedError, refusalText(result));
        default:
            break;
        }
        long osErrno = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        const int code = CurlFtpClient::errorCodeFor(result, osErrno);
        // The FTP mapping's catch-all has no useful text here.
        return FtpStatus::failure(code == FtpError::InternalError ? FtpError::SshFailure : code);
    }

    FtpStatus commands(const QList<QByteArray>& list)
    {
        Slist slist;
        for (const QByteArray& command : list) {
            curl_slist* grown = curl_slist_append(slist.get(), command.constData());
            if (!grown) {
                return FtpStatus::failure(FtpError::InternalError);
            }
            (void)slist.release();
            slist.reset(grown);
        }
        if (!easy) {
            return FtpStatus::failure(FtpError::IncorrectHandleState);
        }
        curl_easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy.get(), CURLOPT_QUOTE, slist.get());
        return perform("/~/");
    }
};

CurlSftpClient::CurlSftpClient(const std::atomic<bool>* cancelled, SftpOptions options)
    : d(std::make_unique<Impl>())
{
    d->cancelled = cancelled;
    d->options = std::move(options);
}

CurlSftpClient::~CurlSftpClient() = default;

QString CurlSftpClient::sftpServer(const QString& serverText)
{
    const QString text = serverText.trimmed();
    static const QString scheme = QStringLiteral("sftp://");
    if (!text.startsWith(scheme, Qt::CaseInsensitive)) {
        return QString();
    }
    QString host = text.mid(scheme.size());
    if (host.endsWith(u'/')) {
        host.chop(1);
    }
    return host;
}

QString CurlSftpClient::fingerprint(const QByteArray& keyBlob)
{
    const QByteArray hash = QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(hash.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

FtpStatus CurlSftpClient::openFtpConnection(const FtpAccount& account)
{
    Endcon();
    const QString sftpText = sftpServer(account.server);
    const QString serverText = sftpText.isEmpty() ? account.server.trimmed() : sftpText;
    auto address = CurlFtpClient::parseServer(serverText);
    if (!address || hasControlCharacter(account.user) || hasControlCharacter(account.password)) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    // parseServer's default port is FTP's; SSH listens on 22 unless a port is written.
    const bool bareV6 = !serverText.startsWith(u'[') && serverText.count(u':') > 1;
    if (bareV6 || !serverText.contains(u':') || serverText.endsWith(u']')) {
        address->port = 22;
    }
    const bool v6 = address->host.contains(u':');
    const QString host = v6 ? u'[' + address->host + u']' : address->host;
    d->knownHostsHost =
        address->port == 22 ? address->host : QStringLiteral("[%1]:%2").arg(address->host).arg(address->port);

    d->accountQuestion = account.confirmHostKey;
    curltransfer::ensureGlobalInit();
    d->easy.reset(curl_easy_init());
    if (!d->easy) {
        return FtpStatus::failure(FtpError::OutOfHandles);
    }
    d->baseUrl = "sftp://" + host.toUtf8() + ':' + QByteArray::number(address->port);
    CURL* h = d->easy.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "sftp");
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(d->options.connectTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(d->options.stallSeconds));
    curl_easy_setopt(h, CURLOPT_USERNAME, account.user.toUtf8().constData());
    long authTypes = CURLSSH_AUTH_PUBLICKEY;
    if (!account.password.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_PASSWORD, account.password.toUtf8().constData());
        authTypes |= CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
    }
    const QString folder = d->sshFolder();
    QString keyFile;
    for (const char* name : {"id_ed25519", "id_rsa"}) {
        const QString candidate = folder + u'/' + QLatin1String(name);
        if (QFileInfo(candidate).isFile()) {
            keyFile = candidate;
            break;
        }
    }
    if (keyFile.isEmpty()) {
        authTypes &= ~static_cast<long>(CURLSSH_AUTH_PUBLICKEY);
        if (authTypes == 0) {
            authTypes = CURLSSH_AUTH_PASSWORD; // nothing to offer: the server's refusal says so
        }
    } else {
        curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, QFile::encodeName(keyFile).constData());
        const QString publicKey = keyFile + QStringLiteral(".pub");
        // Empty: libssh2 works the public key out of the private one.
        curl_easy_setopt(h,
                         CURLOPT_SSH_PUBLIC_KEYFILE,
                         QFileInfo(publicKey).isFile() ? QFile::encodeName(publicKey).constData() : "");
    }
    curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, authTypes);
    const QByteArray knownHosts = QFile::encodeName(folder + QStringLiteral("/known_hosts"));
    curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, knownHosts.constData());
    curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &Impl::onHostKey);
    curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, d.get());
    d->attach(h);

    // Logging in is a request for the login folder without its contents.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    FtpStatus status = d->perform("/~/");
    if (!status) {
        Endcon();
    }
    return status;
}

FtpStatus CurlSftpClient::putfile(const QString& sMyRemote, const QString& sMyNew)
{
    if (sMyRemote.isEmpty() || sMyRemote.endsWith(u'/') || hasControlCharacter(sMyRemote)) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    const QFileInfo local(sMyNew);
    if (!local.isFile()) {
        return FtpStatus::failure(FtpError::FileNotFound);
    }
    FileHandle file(std::fopen(QFile::encodeName(sMyNew).constData(), "rb"));
    if (!file) {
        return FtpStatus::failure(errno == ENOENT ? FtpError::FileNotFound : FtpError::ReadFault);
    }
    if (!d->easy) {
        return FtpStatus::failure(FtpError::IncorrectHandleState);
    }
    d->upload = file.get();
    curl_easy_setopt(d->easy.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(d->easy.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(local.size()));
    return d->perform(urlPath(sMyRemote));
}

FtpStatus CurlSftpClient::deletefile(const QString& sMyRemote)
{
    if (sMyRemote.isEmpty() || hasControlCharacter(sMyRemote)) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    return d->commands({"rm " + quotedPath(sMyRemote)});
}

FtpStatus CurlSftpClient::renamefile(const QString& sMyRemote, const QString& sNewName)
{
    if (sMyRemote.isEmpty() || sNewName.isEmpty() || sNewName.contains(u'/') || hasControlCharacter(sMyRemote) ||
        hasControlCharacter(sNewName)) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    const qsizetype slash = sMyRemote.lastIndexOf(u'/');
    const QString target = sMyRemote.left(slash + 1) + sNewName;
    const QByteArray rename = "rename " + quotedPath(sMyRemote) + ' ' + quotedPath(target);
    FtpStatus status = d->commands({rename});
    if (status || status.code != FtpError::ExtendedError) {
        return status;
    }
    // OpenSSH's server will not rename over an existing file: the old one goes first.
    const FtpStatus removed = d->commands({"rm " + quotedPath(target)});
    return removed ? d->commands({rename}) : status;
}

FtpListing CurlSftpClient::listNames(const QString& sFolder)
{
    FtpListing listing;
    if (hasControlCharacter(sFolder)) {
        listing.status = FtpStatus::failure(FtpError::InvalidUrl);
        return listing;
    }
    const QString folder = sFolder.endsWith(u'/') ? sFolder : sFolder + u'/';
    if (d->easy) {
        curl_easy_setopt(d->easy.get(), CURLOPT_DIRLISTONLY, 1L);
    }
    listing.status = d->perform(folder == u"/" ? QByteArray("/") : urlPath(folder));
    if (!listing.status) {
        return listing;
    }
    for (const QByteArray& line : d->body.split('\n')) {
        if (line.isEmpty() || line == "." || line == "..") {
            continue;
        }
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString name = decoder.decode(line);
        if (!decoder.hasError()) {
            listing.names.append(name);
        }
    }
    return listing;
}

FtpDownload CurlSftpClient::getfile(const QString& sMyRemote)
{
    FtpDownload download;
    if (sMyRemote.isEmpty() || sMyRemote.endsWith(u'/') || hasControlCharacter(sMyRemote)) {
        download.status = FtpStatus::failure(FtpError::InvalidUrl);
        return download;
    }
    download.status = d->perform(urlPath(sMyRemote));
    if (download.status) {
        download.contents = std::exchange(d->body, QByteArray());
    }
    return download;
}

void CurlSftpClient::Endcon()
{
    d->easy.reset();
}
