/*
 * Serves FtpClient calls over SFTP with libcurl, and replaces or uploads files through a second
 * kind of connection, SftpReplacer, where the server lets it. A login makes the first SftpSession,
 * whose handle every single call reuses; further sessions log in behind it and are used by
 * batches. Operations on a session set their options on its handle and end in perform, which turns
 * the libcurl result into an FtpStatus and puts the options back. The first login comes before the
 * others because it settles the host key in known_hosts. Endcon must end the background logins
 * before the account changes or the client goes.
 */
#include "CurlSftpClient.h"

#include "CurlFtpClient.h"
#include "CurlTransfer.h"
#include "FtpAccount.h"
#include "SftpReplacer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using curltransfer::EasyHandle;
using curltransfer::FileHandle;
using curltransfer::hasControlCharacter;
using curltransfer::Slist;

// A path as an argument of libcurl's SFTP commands: always quoted, so blanks and quotes in
// a name cannot split it.
QByteArray quotedPath(const QString& path)
{
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would itself be doubled and the quote would end the argument. So a"b becomes
    // "a\"b", and a\b becomes "a\\b".
    QByteArray quoted = path.toUtf8();
    quoted.replace("\\", "\\\\");
    quoted.replace("\"", "\\\"");
    return '"' + quoted + '"';
}

// The URL path of a remote path: "/~/" makes a relative path start at the login folder.
QByteArray urlPath(const QString& path)
{
    // Slashes stay as separators while everything else special is percent-encoded, so "#" or "?"
    // in a name is not read as part of the URL syntax. "/web/a b" gives "/web/a%20b", and "web/a
    // b" gives "/~/web/a%20b".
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
    // Chosen by libcurl's result code, since SFTP has no reply line to pass on as FTP does. A
    // failed command (CURLE_QUOTE_ERROR) takes the default text.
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

namespace {

// One SSH connection of a client, with the handle libcurl keeps it on.
struct SftpSession : curltransfer::Transfer
{
    SftpOptions options;
    EasyHandle easy;
    QByteArray baseUrl; // "sftp://host:port"
    // Why onHostKey rejected the server. libcurl's result alone does not tell a changed key from
    // an unknown one that was declined, so perform clears this before a request and reads it after
    // a failure.
    enum class KeyVerdict
    {
        None,
        Changed,
        Refused
    } keyVerdict = KeyVerdict::None;
    // The name this server has in known_hosts, with the port when it is not 22. It is also the
    // name shown in the host key questions.
    QString knownHostsHost;
    QString host; // as libssh takes it: without brackets
    int port = 22;
    QString keyFile; // the key offered at login, empty when none
    HostKeyQuestion accountQuestion;
    HostKeyChangeQuestion changeQuestion;

    QString sshFolder() const
    {
        return options.sshFolder.isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh") : options.sshFolder;
    }

    static QByteArray blobOf(const curl_khkey* key)
    {
        // libcurl gives a key either as raw bytes with their length or, with a length of 0, as
        // zero-terminated base64 text. Both come out as raw bytes, so that fingerprints of a
        // stored and a received key can be compared.
        if (!key || !key->key) {
            return {};
        }
        return key->len == 0 ? QByteArray::fromBase64(QByteArray(key->key))
                             : QByteArray(key->key, static_cast<qsizetype>(key->len));
    }

    // Called by libcurl while connecting, with the result of looking the server's key up in
    // known_hosts. A match passes, a mismatch goes to changeQuestion, and whatever is left counts
    // as unknown and goes to confirmKey or the account's own question. An accepted key is written
    // by remember, so the answer is plain CURLKHSTAT_FINE and not the one that makes libcurl write
    // the file too.
    static int onHostKey(CURL*, const curl_khkey* known, const curl_khkey* found, curl_khmatch match, void* self)
    {
        auto* d = static_cast<SftpSession*>(self);
        if (match == CURLKHMATCH_OK) {
            return CURLKHSTAT_FINE;
        }
        const QByteArray blob = blobOf(found);
        if (match == CURLKHMATCH_MISMATCH) {
            // Only the operator, shown both fingerprints, may replace a stored key.
            if (d->changeQuestion && !blob.isEmpty() &&
                d->changeQuestion(
                    d->knownHostsHost, keyTypeName(found->keytype), CurlSftpClient::fingerprint(blobOf(known)), CurlSftpClient::fingerprint(blob))) {
                // The old lines must go before the new one is added: with both in the file, a
                // later lookup could still meet the stored key that no longer matches.
                d->forget();
                d->remember(blob);
                return CURLKHSTAT_FINE;
            }
            d->keyVerdict = KeyVerdict::Changed;
            return CURLKHSTAT_REJECT;
        }
        // The account's question goes before the one in the options. With neither set the key is
        // refused, which is what the further connections of a batch rely on to stay silent.
        const HostKeyQuestion& question = d->accountQuestion ? d->accountQuestion : d->options.confirmKey;
        if (question && question(d->knownHostsHost, keyTypeName(found->keytype), CurlSftpClient::fingerprint(blob))) {
            d->remember(blob);
            return CURLKHSTAT_FINE;
        }
        d->keyVerdict = KeyVerdict::Refused;
        return CURLKHSTAT_REJECT;
    }

    // Whether a known_hosts line's host field names this host, plainly or hashed ("|1|salt|hash").
    bool namesThisHost(const QByteArray& hosts) const
    {
        const QByteArray host = knownHostsHost.toUtf8();
        for (const QByteArray& entry : hosts.split(',')) {
            if (entry == host) {
                return true;
            }
            if (entry.startsWith("|1|")) {
                // A hashed entry holds the salt and the hash in base64, the hash being the
                // HMAC-SHA1 of the host name with the salt as its key. The name cannot be read
                // back, so the same sum is done for this host and compared. Entries that do not
                // split into exactly two parts are passed over.
                const QList<QByteArray> parts = entry.mid(3).split('|');
                if (parts.size() == 2 &&
                    QMessageAuthenticationCode::hash(host, QByteArray::fromBase64(parts[0]), QCryptographicHash::Sha1) ==
                        QByteArray::fromBase64(parts[1])) {
                    return true;
                }
            }
        }
        return false;
    }

    // Takes the lines of this host out of known_hosts, leaving every other line as it was.
    void forget() const
    {
        QFile file(sshFolder() + QStringLiteral("/known_hosts"));
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        const QByteArray text = file.readAll();
        file.close();
        QByteArray kept;
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            // Blank lines, comments and marker lines such as "@cert-authority" are kept without
            // looking at their host. A line that names several hosts is dropped whole when one of
            // them is this host.
            if (!trimmed.isEmpty() && !trimmed.startsWith('#') && !trimmed.startsWith('@') &&
                namesThisHost(trimmed.left(trimmed.indexOf(' ')))) {
                continue;
            }
            kept += line + '\n';
        }
        // For example "a\nb\n" splits into "a", "b" and an empty piece, which makes "a\nb\n\n"
        // before the chop and the original text after it.
        kept.chop(1); // the split gave one line more than the file had line ends
        // QSaveFile writes to a temporary file and puts it in place at commit, so a write that
        // fails leaves the old known_hosts as it was.
        QSaveFile out(file.fileName());
        if (out.open(QIODevice::WriteOnly) && out.write(kept) == kept.size()) {
            out.commit();
        }
    }

    // Appends the host's key to known_hosts in OpenSSH's form, "[host]:port" off port 22 (libcurl's
    // own writing leaves the port out, which would trust the key on every port of the host).
    void remember(const QByteArray& blob) const
    {
        // The blob starts with the key's type name, as a 32-bit big-endian length and its bytes.
        if (blob.size() < 4) {
            return;
        }
        // A key of type ssh-ed25519 starts with the bytes 0, 0, 0, 11 and then those 11
        // characters. The casts through uchar keep a byte above 127 from being sign-extended into
        // the higher bits.
        const auto length = (static_cast<quint32>(static_cast<uchar>(blob[0])) << 24) |
                            (static_cast<quint32>(static_cast<uchar>(blob[1])) << 16) |
                            (static_cast<quint32>(static_cast<uchar>(blob[2])) << 8) |
                            static_cast<quint32>(static_cast<uchar>(blob[3]));
        // The length comes from the server's key, so it is checked against the bytes really there
        // before it is used to cut the name out. A blob that does not fit this form is not stored,
        // though the login that accepted it goes on.
        if (length == 0 || length > 64 || static_cast<qsizetype>(length) > blob.size() - 4) {
            return;
        }
        const QByteArray type = blob.mid(4, static_cast<qsizetype>(length));
        QDir().mkpath(sshFolder());
        QFile file(sshFolder() + QStringLiteral("/known_hosts"));
        // Asked before opening, because opening for reading and writing creates the file. Only a
        // file made here gets its permissions set; those of an existing one are left to the user.
        const bool existed = file.exists();
        if (!file.open(QIODevice::ReadWrite)) {
            return;
        }
        if (!existed) {
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        QByteArray line = knownHostsHost.toUtf8() + ' ' + type + ' ' + blob.toBase64() + '\n';
        const qint64 size = file.size();
        // A last line without its line end, as a file edited by hand may have, would otherwise run
        // together with the new entry and spoil both. forget can leave the file in that state too.
        if (size > 0 && file.seek(size - 1) && file.read(1) != "\n") {
            line.prepend('\n');
        }
        file.seek(file.size());
        file.write(line);
    }

    // Adds the command list to what the base class clears. libcurl keeps only a pointer to that
    // list and commands frees it on return, so the handle must let go of it before then.
    void resetRequestOptions()
    {
        Transfer::resetRequestOptions(easy.get());
        if (easy) {
            curl_easy_setopt(easy.get(), CURLOPT_QUOTE, nullptr);
        }
    }

    // Runs one request on the path, with whatever options the caller has set on the handle
    // beforehand, and maps the outcome to a status. Callers must not count on those options
    // afterwards, whereas the received body is still there for list and get.
    FtpStatus perform(const QByteArray& path)
    {
        // Declared before the first check so that every way out, early returns included, clears
        // the request's options; otherwise an upload or command list would carry over into the
        // next call on this handle.
        struct ResetOnReturn
        {
            SftpSession* d;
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
        // Looked at before the result code, so an answer over the size limit is reported as such
        // whatever code libcurl ended the transfer with.
        if (bodyTooLong) {
            return FtpStatus::failure(FtpError::InternalError);
        }
        switch (result) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSH:
            // The verdict left by onHostKey is more exact than the code, so it decides first.
            // Without one, a plain SSH error stays a general failure, and a failed verification is
            // reported as a changed key.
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
            // Refusals by the server share ExtendedError. rename depends on this: it is the one
            // code after which it tries to remove the target, so a lost connection or a timeout
            // must not be mapped here.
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

    // Runs SFTP commands, such as rm or mkdir, in order and without transferring anything. They
    // travel as the quote list of a request for the login folder, and libcurl stops at the first
    // that fails.
    FtpStatus commands(const QList<QByteArray>& list)
    {
        Slist slist;
        for (const QByteArray& command : list) {
            // Appending returns the head of the list, which is the same pointer as before once the
            // list is not empty. The old handle is therefore released, not freed, before it takes
            // the result. On failure the old list is untouched and still owned by slist, which
            // frees it.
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

    // Connects and logs in with the account; the session is closed again on failure.
    FtpStatus open(const FtpAccount& account)
    {
        easy.reset();
        const QString sftpText = CurlSftpClient::sftpServer(account.server);
        const QString serverText = sftpText.isEmpty() ? account.server.trimmed() : sftpText;
        auto address = CurlFtpClient::parseServer(serverText);
        if (!address || hasControlCharacter(account.user) || hasControlCharacter(account.password)) {
            return FtpStatus::failure(FtpError::InvalidUrl);
        }
        // parseServer's default port is FTP's; SSH listens on 22 unless a port is written.
        const bool bareV6 = !serverText.startsWith(u'[') && serverText.count(u':') > 1;
        // The port is reset when none was written: "host", "[::1]" and the bare "::1" get 22,
        // while "host:2222" and "[::1]:2222" keep theirs. A bare IPv6 address has to be told apart
        // by its number of colons, since its last group is not a port. "host:21" also stays 21,
        // because the text is looked at and not the parsed number.
        if (bareV6 || !serverText.contains(u':') || serverText.endsWith(u']')) {
            address->port = 22;
        }
        const bool v6 = address->host.contains(u':');
        const QString host = v6 ? u'[' + address->host + u']' : address->host;
        // OpenSSH's form of the name: "example" on port 22 and "[example]:2222" elsewhere.
        // namesThisHost and remember must use the same text, or an accepted key would not be found
        // again.
        knownHostsHost =
            address->port == 22 ? address->host : QStringLiteral("[%1]:%2").arg(address->host).arg(address->port);
        this->host = address->host;
        port = address->port;

        accountQuestion = account.confirmHostKey;
        changeQuestion = account.confirmChangedKey;
        curltransfer::ensureGlobalInit();
        easy.reset(curl_easy_init());
        if (!easy) {
            return FtpStatus::failure(FtpError::OutOfHandles);
        }
        baseUrl = "sftp://" + host.toUtf8() + ':' + QByteArray::number(address->port);
        CURL* h = easy.get();
        // Keeps libcurl from using signals for its timeouts, which would not work with several
        // sessions running on threads of their own.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "sftp");
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeoutSeconds));
        // Together with the next line this abandons a transfer that stays below 1 byte per second
        // for stallSeconds. A slow transfer that keeps moving has no time limit of its own.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallSeconds));
        // libcurl copies the strings it is given here, so the temporary byte arrays may end with
        // the statement.
        curl_easy_setopt(h, CURLOPT_USERNAME, account.user.toUtf8().constData());
        // The methods offered depend on what the account has: a key file gives public key, a
        // password adds password and keyboard-interactive. With a password and no key, public key
        // is taken out again further down.
        long authTypes = CURLSSH_AUTH_PUBLICKEY;
        if (!account.password.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PASSWORD, account.password.toUtf8().constData());
            authTypes |= CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
        }
        const QString folder = sshFolder();
        QString keyFile;
        // The first file present wins, so an Ed25519 key is preferred and an RSA key beside it is
        // not tried.
        for (const char* name : {"id_ed25519", "id_rsa"}) {
            const QString candidate = folder + u'/' + QLatin1String(name);
            if (QFileInfo(candidate).isFile()) {
                keyFile = candidate;
                break;
            }
        }
        this->keyFile = keyFile;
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
        curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &SftpSession::onHostKey);
        // onHostKey gets this object back as its last argument, so a session must not move in
        // memory while its handle lives. That is why sessions are held through unique_ptr.
        curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, this);
        attach(h);

        // Logging in is a request for the login folder without its contents.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        FtpStatus status = perform("/~/");
        if (!status) {
            // An empty handle is the mark of a session that is not logged in: first and
            // openFurther test it, and the operations answer IncorrectHandleState.
            easy.reset();
        }
        return status;
    }

    // Uploads the local file sMyNew to the path sMyRemote. The path must name a file: libcurl
    // takes one that ends in a slash for a folder. The local file stays open until perform has
    // returned, because libcurl reads from it during the transfer.
    FtpStatus put(const QString& sMyRemote, const QString& sMyNew)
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
            // The file can still disappear between the check above and the opening; that is told
            // apart from a file that exists but cannot be read.
            return FtpStatus::failure(errno == ENOENT ? FtpError::FileNotFound : FtpError::ReadFault);
        }
        if (!easy) {
            return FtpStatus::failure(FtpError::IncorrectHandleState);
        }
        upload = file.get();
        curl_easy_setopt(easy.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(local.size()));
        return perform(urlPath(sMyRemote));
    }

    FtpStatus remove(const QString& sMyRemote)
    {
        if (sMyRemote.isEmpty() || hasControlCharacter(sMyRemote)) {
            return FtpStatus::failure(FtpError::InvalidUrl);
        }
        return commands({"rm " + quotedPath(sMyRemote)});
    }

    FtpStatus makeFolder(const QString& sMyRemote)
    {
        if (sMyRemote.isEmpty() || hasControlCharacter(sMyRemote)) {
            return FtpStatus::failure(FtpError::InvalidUrl);
        }
        return commands({"mkdir " + quotedPath(sMyRemote)});
    }

    // Replaces a file in one step where the server can; nothing where it cannot.
    using OneStepReplace = std::function<std::optional<FtpStatus>(const QString& from, const QString& to)>;

    // Gives the file a new name in the same folder, replacing a file already there. Three ways are
    // tried in turn: the replacer's single step, a plain rename, and removing the target before
    // renaming again. replacedInTwoSteps is set when the last one is used, since for a moment no
    // file has the target's name.
    FtpStatus rename(const QString& sMyRemote,
                     const QString& sNewName,
                     const OneStepReplace& replaceInOneStep,
                     std::atomic<bool>& replacedInTwoSteps)
    {
        if (sMyRemote.isEmpty() || sNewName.isEmpty() || sNewName.contains(u'/') || hasControlCharacter(sMyRemote) ||
            hasControlCharacter(sNewName)) {
            return FtpStatus::failure(FtpError::InvalidUrl);
        }
        const qsizetype slash = sMyRemote.lastIndexOf(u'/');
        // The folder is taken over with its slash: "web/a.tmp" and "a.html" give "web/a.html".
        // Without a slash lastIndexOf gives -1, the folder part is empty, and the target is just
        // "a.html".
        const QString target = sMyRemote.left(slash + 1) + sNewName;
        if (replaceInOneStep) {
            // A failed replacement is treated like an unavailable one: its status is dropped and
            // the plain rename decides what the caller hears.
            if (const std::optional<FtpStatus> replaced = replaceInOneStep(sMyRemote, target); replaced && *replaced) {
                return *replaced;
            }
        }
        const QByteArray rename = "rename " + quotedPath(sMyRemote) + ' ' + quotedPath(target);
        FtpStatus status = commands({rename});
        // Only a refusal leads on to the removal. After a timeout or a lost connection it is not
        // known what the server did, and deleting the target then could lose the one good copy.
        if (status || status.code != FtpError::ExtendedError) {
            return status;
        }
        // OpenSSH's server will not rename over an existing file: the old one goes first.
        const FtpStatus removed = commands({"rm " + quotedPath(target)});
        // When the target cannot be removed it did not stand in the way or may not be touched, so
        // the refusal of the rename is the one worth reporting.
        if (!removed) {
            return status;
        }
        // Set before the second rename and kept even if that fails, because the old file is
        // already gone by then.
        replacedInTwoSteps = true;
        return commands({rename});
    }

    FtpListing list(const QString& sFolder)
    {
        FtpListing listing;
        if (hasControlCharacter(sFolder)) {
            listing.status = FtpStatus::failure(FtpError::InvalidUrl);
            return listing;
        }
        // The closing slash makes libcurl list the folder; without it the path would be fetched as
        // a file.
        const QString folder = sFolder.endsWith(u'/') ? sFolder : sFolder + u'/';
        if (easy) {
            curl_easy_setopt(easy.get(), CURLOPT_DIRLISTONLY, 1L);
        }
        listing.status = perform(folder == u"/" ? QByteArray("/") : urlPath(folder));
        if (!listing.status) {
            return listing;
        }
        for (const QByteArray& line : body.split('\n')) {
            if (line.isEmpty() || line == "." || line == "..") {
                continue;
            }
            auto decoder = QStringDecoder(QStringDecoder::Utf8);
            const QString name = decoder.decode(line);
            // A name that is not valid UTF-8 is left out: decoded with replacement characters, it
            // would no longer name the file on the server in a later call.
            if (!decoder.hasError()) {
                listing.names.append(name);
            }
        }
        return listing;
    }

    FtpDownload get(const QString& sMyRemote)
    {
        FtpDownload download;
        if (sMyRemote.isEmpty() || sMyRemote.endsWith(u'/') || hasControlCharacter(sMyRemote)) {
            download.status = FtpStatus::failure(FtpError::InvalidUrl);
            return download;
        }
        download.status = perform(urlPath(sMyRemote));
        if (download.status) {
            // The contents are moved out and the session keeps an empty buffer, so a large file is
            // not held twice or longer than the caller needs it.
            download.contents = std::exchange(body, QByteArray());
        }
        return download;
    }
};

} // namespace

struct CurlSftpClient::Impl
{
    const std::atomic<bool>* cancelled = nullptr;
    SftpOptions options;
    FtpAccount account; // of the open session, for the connections that log in later
    // The first is the session's login; the others serve batches, and log in with it when the
    // login is known to work, otherwise when a batch first needs them.
    std::vector<std::unique_ptr<SftpSession>> sessions;
    // Atomic because several workers of a batch may be renaming at once while the flag is read.
    std::atomic<bool> replacedInTwoSteps = false;
    // The connection that replaces files in one step, made beside the first login.
    std::future<std::unique_ptr<SftpReplacer>> replacerOpening;
    std::unique_ptr<SftpReplacer> replacer;
    std::mutex replacerMutex;

    // Starts connecting the replacer in the background, with the login the first connection used.
    void openReplacer(const SftpSession& first)
    {
        SftpReplacerLogin login;
        login.host = first.host;
        login.port = first.port;
        login.user = account.user;
        login.password = account.password;
        login.privateKeyFile = first.keyFile;
        login.knownHostsFile = first.sshFolder() + QStringLiteral("/known_hosts");
        login.timeoutSeconds = options.connectTimeoutSeconds;
        // The login is captured by value, so this thread reads nothing of Impl while it connects.
        // A replacer that cannot open comes back as null, and renames and uploads then use the SSH
        // sessions.
        replacerOpening = std::async(std::launch::async, [login] {
            auto replacer = std::make_unique<SftpReplacer>();
            if (!replacer->open(login)) {
                replacer.reset();
            }
            return replacer;
        });
    }

    // The rename through the replacer; nothing when the server cannot replace in one step.
    std::optional<FtpStatus> replaceInOneStep(const QString& from, const QString& to)
    {
        // Workers of a batch call this at the same time; the lock lets one of them use the
        // replacer at a time. The first to come also waits here for the background connection. get
        // empties the future, so later callers skip that step.
        const std::lock_guard lock(replacerMutex);
        if (replacerOpening.valid()) {
            replacer = replacerOpening.get();
        }
        if (!replacer || !replacer->canReplace() || (cancelled && cancelled->load())) {
            return std::nullopt;
        }
        return replacer->replace(from, to);
    }

    // The uploads of a batch of nothing but uploads, sent through the replacer's connection with
    // many requests in flight; nothing when that connection cannot take them. Files it could not
    // finish because the connection was lost are left unperformed, for the SSH sessions to send.
    std::optional<QList<FtpReply>> uploadInFlight(const QList<FtpRequest>& requests, const FtpBatchHooks& hooks)
    {
        const std::lock_guard lock(replacerMutex);
        if (replacerOpening.valid()) {
            replacer = replacerOpening.get();
        }
        if (!replacer || !replacer->canUpload() || (cancelled && cancelled->load())) {
            return std::nullopt;
        }
        QList<SftpUpload> files;
        for (const FtpRequest& request : requests) {
            files.append({request.remote, request.argument});
        }
        QList<FtpReply> replies(requests.size());
        // The lock is held until uploadAll is through, so a done hook must not rename through this
        // client: it would wait for the same lock. Files that are not reported keep performed
        // false, which is how runTogether finds what is left to send.
        replacer->uploadAll(
            files,
            [&](int index, const FtpStatus& status) {
                replies[index].performed = true;
                replies[index].status = status;
                if (hooks.done) {
                    hooks.done(index, replies[index]);
                }
            },
            hooks.stop,
            cancelled);
        if (!replacer->canUpload()) {
            replacer.reset(); // lost: the renames go the plain way from now on
        }
        return replies;
    }

    SftpSession::OneStepReplace oneStep()
    {
        return [this](const QString& from, const QString& to) { return replaceInOneStep(from, to); };
    }

    // The session of the login, always at the front since openFtpConnection adds it before any
    // other is collected. Null when there is no open session, which callers answer with
    // IncorrectHandleState.
    SftpSession* first() const { return sessions.empty() || !sessions.front()->easy ? nullptr : sessions.front().get(); }

    std::unique_ptr<SftpSession> newSession() const
    {
        auto session = std::make_unique<SftpSession>();
        session->cancelled = cancelled;
        session->options = options;
        return session;
    }

    // Carries out one batch request on the given session and packs the result as a reply. It runs
    // on worker threads, and a session must serve one thread at a time since its handle and body
    // are shared by its calls.
    FtpReply run(SftpSession& session, const FtpRequest& request)
    {
        FtpReply reply;
        reply.performed = true;
        switch (request.kind) {
        case FtpRequest::Kind::Put:
            reply.status = session.put(request.remote, request.argument);
            break;
        case FtpRequest::Kind::Rename:
            reply.status = session.rename(request.remote, request.argument, oneStep(), replacedInTwoSteps);
            break;
        case FtpRequest::Kind::Delete:
            reply.status = session.remove(request.remote);
            break;
        case FtpRequest::Kind::MakeFolder:
            reply.status = session.makeFolder(request.remote);
            break;
        case FtpRequest::Kind::List: {
            FtpListing listing = session.list(request.remote);
            reply.status = listing.status;
            reply.names = std::move(listing.names);
            break;
        }
        case FtpRequest::Kind::Get: {
            FtpDownload download = session.get(request.remote);
            reply.status = download.status;
            reply.contents = std::move(download.contents);
            break;
        }
        }
        return reply;
    }

    // Further connections logging in in the background; a batch takes those that are in.
    std::vector<std::future<std::unique_ptr<SftpSession>>> opening;

    // Starts logging count further connections in, each on a thread of its own, without waiting:
    // a login known to work need not hold up the first requests.
    void startFurther(int count)
    {
        for (int i = 0; i < count; ++i) {
            // These threads read account and options through this, so neither may change until
            // they have ended. Endcon waits for them before openFtpConnection stores a new
            // account.
            opening.push_back(std::async(std::launch::async, [this]() -> std::unique_ptr<SftpSession> {
                auto session = newSession();
                FtpAccount quiet = account;
                // The first login settled the host key: a further connection asks nothing again.
                quiet.confirmHostKey = {};
                quiet.confirmChangedKey = {};
                // With no question left, onHostKey refuses a key that known_hosts does not hold.
                // These logins therefore succeed only if the first one found the key there or
                // stored it.
                session->options.confirmKey = {};
                return session->open(quiet) ? std::move(session) : nullptr;
            }));
        }
    }

    // Adds the connections started in the background that are in by now (with wait, once all
    // have ended); those the server refused are given up.
    void collectFurther(bool wait)
    {
        for (auto it = opening.begin(); it != opening.end();) {
            // A wait of zero seconds just asks whether the login has ended, so without wait this
            // never blocks. Logins still under way stay in the list for the next batch.
            if (wait || it->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                if (std::unique_ptr<SftpSession> session = it->get()) {
                    sessions.push_back(std::move(session));
                }
                it = opening.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Logs the further connections in (at most count of them), each on a thread of its own; those
    // the server refuses are given up.
    void openFurther(int count)
    {
        std::vector<std::thread> logins;
        // A count of 0 or less opens nothing. The sessions are made before their threads start and
        // the vector keeps its size, so the pointers the threads hold stay good until they are
        // joined.
        std::vector<std::unique_ptr<SftpSession>> opened(static_cast<std::size_t>(std::max(count, 0)));
        for (std::size_t i = 0; i < opened.size(); ++i) {
            opened[i] = newSession();
            logins.emplace_back([this, session = opened[i].get()] {
                FtpAccount quiet = account;
                // The first login settled the host key: a further connection asks nothing again.
                quiet.confirmHostKey = {};
                quiet.confirmChangedKey = {};
                session->options.confirmKey = {};
                session->open(quiet);
            });
        }
        for (std::thread& login : logins) {
            login.join();
        }
        for (auto& session : opened) {
            // open empties the handle when it fails, so the handle tells which logins went through
            // without collecting their statuses.
            if (session->easy) {
                sessions.push_back(std::move(session));
            }
        }
    }
};

CurlSftpClient::CurlSftpClient(const std::atomic<bool>* cancelled, SftpOptions options)
    : d(std::make_unique<Impl>())
{
    d->cancelled = cancelled;
    d->options = std::move(options);
}

CurlSftpClient::~CurlSftpClient()
{
    Endcon(); // the connections still logging in end first
}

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
    // The form OpenSSH shows, so the user can compare it with what the server's owner gives. The
    // 32 bytes of the hash make 44 base64 characters, or 43 without the closing "=".
    const QByteArray hash = QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(hash.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

FtpStatus CurlSftpClient::openFtpConnection(const FtpAccount& account)
{
    // Ends an earlier session first, including its background logins, which still read the account
    // replaced on the next line.
    Endcon();
    d->account = account;
    d->replacedInTwoSteps = false;
    auto session = d->newSession();
    const FtpStatus status = session->open(account);
    if (!status) {
        return status;
    }
    // Started only after the first login, because it takes over that session's host, port and key
    // file and the known_hosts that login may just have extended.
    d->openReplacer(*session);
    d->sessions.push_back(std::move(session));
    if (account.knownLogin) {
        // The first connection counts towards the limit: with 3 allowed, 2 more are started. When
        // the login is not known to work beforehand, they are left to runOnSessions.
        d->startFurther(d->options.connections - 1);
    }
    return status;
}

FtpStatus CurlSftpClient::putfile(const QString& sMyRemote, const QString& sMyNew)
{
    SftpSession* session = d->first();
    return session ? session->put(sMyRemote, sMyNew) : FtpStatus::failure(FtpError::IncorrectHandleState);
}

FtpStatus CurlSftpClient::deletefile(const QString& sMyRemote)
{
    SftpSession* session = d->first();
    return session ? session->remove(sMyRemote) : FtpStatus::failure(FtpError::IncorrectHandleState);
}

FtpStatus CurlSftpClient::makefolder(const QString& sMyRemote)
{
    SftpSession* session = d->first();
    return session ? session->makeFolder(sMyRemote) : FtpStatus::failure(FtpError::IncorrectHandleState);
}

FtpStatus CurlSftpClient::renamefile(const QString& sMyRemote, const QString& sNewName)
{
    SftpSession* session = d->first();
    return session ? session->rename(sMyRemote, sNewName, d->oneStep(), d->replacedInTwoSteps)
                   : FtpStatus::failure(FtpError::IncorrectHandleState);
}

FtpListing CurlSftpClient::listNames(const QString& sFolder)
{
    SftpSession* session = d->first();
    return session ? session->list(sFolder) : FtpListing{FtpStatus::failure(FtpError::IncorrectHandleState), {}};
}

FtpDownload CurlSftpClient::getfile(const QString& sMyRemote)
{
    SftpSession* session = d->first();
    return session ? session->get(sMyRemote) : FtpDownload{FtpStatus::failure(FtpError::IncorrectHandleState), {}};
}

// Runs a batch and returns one reply per request, in the order of the requests. A batch of uploads
// goes to the replacer's single connection first; mixed batches, and uploads it cannot take, are
// spread over the SSH sessions. Fewer than two requests gain nothing from this and go to the base
// class.
QList<FtpReply> CurlSftpClient::runTogether(const QList<FtpRequest>& requests, const FtpBatchHooks& hooks)
{
    if (!d->first() || requests.size() < 2) {
        return FtpClient::runTogether(requests, hooks);
    }
    const bool uploadsOnly = std::all_of(requests.cbegin(), requests.cend(), [](const FtpRequest& request) {
        return request.kind == FtpRequest::Kind::Put;
    });
    if (std::optional<QList<FtpReply>> sent = uploadsOnly ? d->uploadInFlight(requests, hooks) : std::nullopt) {
        // What a lost connection left unsent goes over the SSH sessions, unless the run is halting.
        QList<int> left;
        QList<FtpRequest> rest;
        // left keeps the original place of each unsent request. If 3 and 4 of five uploads are
        // unsent, left is {3, 4}, and reply 0 of the second round is reported and stored as number
        // 3.
        for (int i = 0; i < sent->size(); ++i) {
            if (!(*sent)[i].performed) {
                left.append(i);
                rest.append(requests[i]);
            }
        }
        // When the run is cancelled or stopped, the unsent requests are not started again and are
        // returned with performed still false.
        const bool halting = (d->cancelled && d->cancelled->load()) || (hooks.stop && hooks.stop());
        if (!rest.isEmpty() && !halting) {
            FtpBatchHooks restHooks{[&](int index, const FtpReply& reply) {
                                        if (hooks.done) {
                                            hooks.done(left[index], reply);
                                        }
                                    },
                                    hooks.stop};
            const QList<FtpReply> more = runOnSessions(rest, restHooks);
            for (int k = 0; k < left.size(); ++k) {
                (*sent)[left[k]] = more[k];
            }
        }
        return *sent;
    }
    return runOnSessions(requests, hooks);
}

QList<FtpReply> CurlSftpClient::runOnSessions(const QList<FtpRequest>& requests, const FtpBatchHooks& hooks)
{
    if (requests.size() < 2) {
        return FtpClient::runTogether(requests, hooks);
    }
    // A short batch runs on the connections already in; a long one is worth waiting for the others.
    constexpr qsizetype WorthWaiting = 8;
    // From 8 requests on, the logins still under way are waited for; a batch of 7 starts at once
    // with the sessions that are in.
    d->collectFurther(requests.size() >= WorthWaiting);
    // Reached with a single session and no login under way, as after an account without
    // knownLogin. No more are opened than there is work for: 3 allowed and 2 requests make 1
    // further connection.
    if (d->sessions.size() == 1 && d->opening.empty() && d->options.connections > 1) {
        d->openFurther(std::min(d->options.connections, static_cast<int>(requests.size())) - 1);
    }
    if (d->sessions.size() == 1) {
        return FtpClient::runTogether(requests, hooks);
    }

    // Each connection on a thread of its own takes the next request as its last one ends; the
    // replies are handed to done on this thread, as they end.
    QList<FtpReply> replies(requests.size());
    // Guards next, working, ended and replies, which the workers and this thread share. No session
    // may be added to or taken from d->sessions while the workers run, as they hold pointers into
    // it.
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;
    int working = static_cast<int>(d->sessions.size());
    std::deque<int> ended;
    // Asked by a worker before it takes a request, with the lock held, so hooks.stop runs on
    // worker threads but not on two at once. Stopping keeps new requests from starting; those
    // never taken stay unperformed.
    const auto stopped = [&] { return d->cancelled && d->cancelled->load() ? true : hooks.stop && hooks.stop(); };
    std::vector<std::thread> workers;
    for (const auto& session : d->sessions) {
        workers.emplace_back([&, session = session.get()] {
            std::unique_lock lock(mutex);
            while (next < requests.size() && !stopped()) {
                const int index = next++;
                // The lock is dropped for the request itself; held, it would make the connections
                // work one after the other.
                lock.unlock();
                FtpReply reply = d->run(*session, requests[index]);
                lock.lock();
                replies[index] = std::move(reply);
                ended.push_back(index);
                changed.notify_all();
            }
            --working;
            // A worker that ends without a last reply must still wake the calling thread, or that
            // would go on waiting after working has reached 0.
            changed.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex);
        // Ends once no worker is left and every finished reply has been handed on. Both conditions
        // are looked at again after each wake-up, so a wait that returns without cause does no
        // harm.
        while (working > 0 || !ended.empty()) {
            if (ended.empty()) {
                changed.wait(lock);
                continue;
            }
            const int index = ended.front();
            ended.pop_front();
            // Copied under the lock, so that done can run without it and a slow hook does not keep
            // the workers from taking their next request. Replies are reported in the order they
            // finish, not that of the requests.
            const FtpReply reply = replies[index];
            lock.unlock();
            if (hooks.done) {
                hooks.done(index, reply);
            }
            lock.lock();
        }
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return replies;
}

bool CurlSftpClient::replacedInTwoSteps() const
{
    return d->replacedInTwoSteps;
}

void CurlSftpClient::Endcon()
{
    // Waits for the background logins, then drops their sessions with the rest. This can take as
    // long as a login may, and it makes the call usable at any time, also with nothing open.
    d->collectFurther(true);
    d->sessions.clear();
    const std::lock_guard lock(d->replacerMutex);
    if (d->replacerOpening.valid()) {
        // The connection being made is waited for even though nobody will use it; clearing the
        // future then discards it together with its result.
        d->replacerOpening.wait();
        d->replacerOpening = {};
    }
    d->replacer.reset();
}
