/*
 * Carries out FTP requests (login, upload, delete, rename, list, download) on one libcurl easy
 * handle kept for the session, or hands them to CurlSftpClient when the account calls for SFTP. A
 * public method checks the names it was given, sets the options of its own request and ends in
 * Impl::perform, which builds the URL, has run() drive the transfer and turns libcurl's result
 * into an FtpError number. The options of setCommonOptions last until Endcon, those of a single
 * request only until perform returns. openFtpConnection has to succeed first: without an easy
 * handle perform answers IncorrectHandleState.
 */
#include "CurlFtpClient.h"

#include "CurlTransfer.h"
#include "FtpAccount.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

using curltransfer::EasyHandle;
using curltransfer::FileHandle;
using curltransfer::hasControlCharacter;
using curltransfer::Slist;

// Server replies kept for error texts are capped, as bodies are: a hostile or broken
// server must not make the program hold unbounded data.
constexpr qsizetype MaxReplyBytes = 64 * 1024;

// Lets a unique_ptr release a multi handle through libcurl's own function; unique_ptr does not
// call it for a null pointer.
struct MultiCleanup
{
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;

// True for "230 Done", "230-Welcome" and a bare "230": three ASCII digits, whatever follows them.
bool isReplyStart(const QByteArray& line)
{
    // The casts matter: std::isdigit is undefined for a negative char, which a byte above 127 can
    // be.
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]));
}

// The last line of a reply: its code followed by a blank or by nothing.
bool isReplyEnd(const QByteArray& line)
{
    // "230-Welcome" leaves a multi-line reply open and "230 Done" closes it. The size test comes
    // first, so line[3] is not read on a bare "230".
    return isReplyStart(line) && (line.size() == 3 || line[3] == ' ');
}

// Folder part of a path ("" when it has none) and the name after its last "/".
std::pair<QString, QString> splitPath(const QString& path)
{
    // "web/fotos/a.jpg" gives "web/fotos/" and "a.jpg"; "web/" gives an empty name, which the
    // callers refuse.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        return {QString(), path};
    }
    // The folder keeps its last "/": in an FTP URL that is what marks a folder rather than a file
    // to fetch.
    return {path.left(slash + 1), path.mid(slash + 1)};
}

// Path part of the URL: percent-encoded so that no byte of a name can change what the
// URL means; a leading "/" stays part of the path (absolute) instead of a separator.
QByteArray urlPath(const QString& path)
{
    // "/fotos/a b.jpg" becomes "%2Ffotos/a%20b.jpg". The other slashes stay bare, as they separate
    // folders.
    QByteArray encoded = QUrl::toPercentEncoding(path, "/");
    if (encoded.startsWith('/')) {
        encoded.replace(0, 1, "%2F");
    }
    return encoded;
}

// Characters a host may hold before it is pasted into the URL. Those that would end the host
// there, such as "/", "@", "?" and "#", are refused.
bool isHostCharacter(QChar c, bool bracketed)
{
    if (c.unicode() >= 0x80) {
        // Letters of other alphabets pass for international host names, but not inside an IPv6
        // address.
        return !bracketed && c.isLetterOrNumber();
    }
    if (c.isLetterOrNumber() || c == u'.') {
        return true;
    }
    // An IPv6 address needs ":" and may carry a zone after "%"; a host name may hold "-" and "_"
    // instead.
    return bracketed ? (c == u':' || c == u'%') : (c == u'-' || c == u'_');
}

} // namespace

struct CurlFtpClient::Impl : curltransfer::Transfer
{
    CurlFtpOptions options;
    std::unique_ptr<CurlSftpClient> sftp; // the session, when it is SFTP
    MultiHandle multi;                    // declared before easy: the easy handle goes first
    EasyHandle easy;
    // Gains "user@" before the host when the account has a user but no password. The closing "/"
    // lets perform append the path directly.
    QByteArray baseUrl; // "ftp://host:port/"

    // Lines of a reply whose last line has not come yet, joined by line feeds; empty while no
    // reply is open.
    QByteArray replyInProgress;
    // Last complete reply of the current request; without a value when none was completed.
    std::optional<QByteArray> lastReply;

    // Static because libcurl takes a plain function; the object arrives through
    // CURLOPT_HEADERDATA.
    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        const size_t n = size * count;
        // The data has no terminating NUL, so its length has to be given.
        static_cast<Impl*>(self)->addReplyLine(QByteArray(data, static_cast<qsizetype>(n)));
        // Returning any other count would make libcurl abort the transfer.
        return n;
    }

    // Gathers reply lines until one closes the reply: "550-Refused" then "550 End" leaves
    // "550-Refused\n550 End" in lastReply. A later reply in the same request replaces it.
    void addReplyLine(QByteArray line)
    {
        // The line end goes first, so that a bare "230\r\n" has the size of 3 that isReplyEnd
        // looks for.
        while (line.endsWith('\n') || line.endsWith('\r')) {
            line.chop(1);
        }
        if (replyInProgress.isEmpty()) {
            // libcurl also passes lines of its own making (sizes, dates); only replies count.
            if (!isReplyStart(line)) {
                return;
            }
        } else if (replyInProgress.size() < MaxReplyBytes) {
            replyInProgress.append('\n');
        }
        if (replyInProgress.size() < MaxReplyBytes) {
            // Takes only what still fits: with 65530 bytes held, the line feed makes 65531 and 5
            // bytes of the line are added, 65536 in all.
            replyInProgress.append(line.left(MaxReplyBytes - replyInProgress.size()));
        }
        // Tests the line itself, not the stored text, so a reply that overran the cap is still
        // closed and the next one starts afresh.
        if (isReplyEnd(line)) {
            lastReply = replyInProgress;
            replyInProgress.clear();
        }
    }

    void setCommonOptions(const FtpAccount& account)
    {
        CURL* h = easy.get();
        // Keeps libcurl from using signals for its timeouts, which would be a hazard in a program
        // with several threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // direct access, whatever the environment says
        // Stops libcurl from folding "." and ".." segments, so the path reaches the server as it
        // was given.
        curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
        // One CWD to the whole folder instead of one for each level. The commands of commandsIn
        // then run in that folder, which is why they carry bare names.
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
        // Connects the data channel to the host of the control connection, whatever address the
        // PASV reply names; a server behind NAT often names a private one.
        curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
        // A missing folder makes the request fail; it is not created on the way.
        curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeoutSeconds));
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(options.responseTimeoutSeconds));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Less than one byte a second for stallSeconds ends the transfer with
        // CURLE_OPERATION_TIMEDOUT, which errorCodeFor reports as Timeout.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallSeconds));

        // With ALL, a server without TLS ends the request in CURLE_USE_SSL_FAILED (TlsNotOffered);
        // with TRY the session goes on unencrypted.
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(account.tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 asks that the certificate name the host connected to. This and the peer check count
        // whenever TLS is in use, also under TRY.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        // The account's own certificate file goes before the general one; with both empty libcurl
        // keeps its default store.
        const QString& caFile = account.certificateFile.isEmpty() ? options.caFile : account.certificateFile;
        if (!caFile.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, QFile::encodeName(caFile).constData());
        }

        if (!account.password.isEmpty()) {
            // libcurl copies string options, so these temporaries may die at the end of the
            // statement.
            curl_easy_setopt(h, CURLOPT_USERNAME, account.user.toUtf8().constData());
            curl_easy_setopt(h, CURLOPT_PASSWORD, account.password.toUtf8().constData());
        } else {
            // The user goes in the URL (see openFtpConnection): libcurl looks the password up in
            // .netrc only for a user named there.
            curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
            if (!options.netrcFile.isEmpty()) {
                curl_easy_setopt(h, CURLOPT_NETRC_FILE, QFile::encodeName(options.netrcFile).constData());
            }
        }

        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        // libcurl keeps this bare address. It stays good because the client holds Impl through a
        // unique_ptr and Impl does not move.
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        attach(h);
    }

    // Puts back the options one request sets, so none outlives the command list or file it
    // points to, whichever way the request ends.
    void resetRequestOptions()
    {
        Transfer::resetRequestOptions(easy.get());
        if (easy) {
            curl_easy_setopt(easy.get(), CURLOPT_POSTQUOTE, nullptr);
        }
    }

    // Runs one request on the session's handle with the options its caller set, and puts
    // those options back.
    FtpStatus perform(const QByteArray& path)
    {
        // Callers set their options before calling perform, so the reset must also run on the
        // early returns below. The returned status is built before the destructor runs.
        struct ResetOnReturn
        {
            Impl* d;
            ~ResetOnReturn() { d->resetRequestOptions(); }
        } const reset{this};

        // Reached when no session was opened, its login failed or Endcon has closed it.
        if (!easy) {
            return FtpStatus::failure(FtpError::IncorrectHandleState);
        }
        if (isCancelled()) {
            return FtpStatus::failure(FtpError::OperationCancelled);
        }
        CURL* h = easy.get();
        const QByteArray url = baseUrl + path;
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        // Forgets the previous request's reply, so that an error cannot quote the wrong one.
        replyInProgress.clear();
        lastReply.reset();
        startRequest();

        const CURLcode result = run(h);
        long osErrno = 0;
        // Read before another request runs on the handle; errorCodeFor needs it to tell a reset
        // connection from other breaks.
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);

        if (result == CURLE_OK) {
            return FtpStatus::ok();
        }
        // A body over the limit is judged first, since the curl code then only shows that the
        // transfer was broken off.
        const int code = bodyTooLong ? FtpError::InternalError : errorCodeFor(result, osErrno);
        // The server's words go along only with ExtendedError, the number for refusals by the
        // server.
        return FtpStatus::failure(code, code == FtpError::ExtendedError ? lastReply : std::nullopt);
    }

    // Runs the transfer through the session's multi handle, waiting at most PollMilliseconds at a
    // time. curl_easy_perform's own loop at times sleeps a whole second between the passive-mode
    // reply and opening the data connection, when the socket it would wait on is not yet known
    // to it; a short wait of our own gives that step back at once.
    CURLcode run(CURL* h)
    {
        constexpr int PollMilliseconds = 10;
        // Made on first use and kept until Endcon: the multi handle holds the open connections, so
        // a new one for each request would mean logging in again.
        if (!multi) {
            multi.reset(curl_multi_init());
            if (!multi) {
                return curl_easy_perform(h);
            }
        }
        if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
            return curl_easy_perform(h);
        }
        CURLcode result = CURLE_OK;
        bool done = false;
        while (!done) {
            int running = 0;
            CURLMcode code = curl_multi_perform(multi.get(), &running);
            if (code == CURLM_OK && running > 0) {
                // Returns as soon as a socket has something to do, and after 10 ms at the latest;
                // the loop then gives libcurl another turn.
                code = curl_multi_poll(multi.get(), nullptr, 0, PollMilliseconds, nullptr);
            }
            if (code != CURLM_OK) {
                // errorCodeFor turns this into OutOfHandles.
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                    // Copied now, because the message is no longer valid once the handle is
                    // removed below.
                    result = message->data.result;
                    done = true;
                }
            }
            if (!done && running == 0) {
                result = CURLE_FAILED_INIT; // nothing runs and nothing ended: never seen, but no endless loop
                break;
            }
        }
        // Each way out of the loop passes here: a handle still attached would be refused by
        // curl_multi_add_handle at the next request.
        curl_multi_remove_handle(multi.get(), h);
        return result;
    }

    // Sends commands once in the folder of the path: "CWD folder" (when needed), then the commands.
    FtpStatus commandsIn(const QString& folder, const QList<QByteArray>& commands)
    {
        Slist list;
        for (const QByteArray& command : commands) {
            // On failure this returns null and leaves the old list whole, so list still owns and
            // frees it.
            curl_slist* grown = curl_slist_append(list.get(), command.constData());
            if (!grown) {
                return FtpStatus::failure(FtpError::InternalError);
            }
            (void)list.release();
            // Appending to a list that is not empty returns the same head. Ownership is released
            // first, or reset would free the very list it is given.
            list.reset(grown);
        }
        // No folder listing is fetched; the request is only the change of folder and the commands.
        curl_easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
        // libcurl does not copy the list, so it has to outlive perform. It stops at the first
        // command the server refuses: after a failed RNFR no RNTO is sent.
        curl_easy_setopt(easy.get(), CURLOPT_POSTQUOTE, list.get());
        return perform(urlPath(folder));
    }
};

// Connects to nothing yet. The flag is kept by address and has to outlive the client.
CurlFtpClient::CurlFtpClient(const std::atomic<bool>* cancelled, CurlFtpOptions options)
    : d(std::make_unique<Impl>())
{
    d->cancelled = cancelled;
    d->options = std::move(options);
}

// Defined here because unique_ptr can destroy Impl only where its type is complete.
CurlFtpClient::~CurlFtpClient() = default;

FtpStatus CurlFtpClient::openFtpConnection(const FtpAccount& account)
{
    // Closes an earlier session first, so one client can be opened again, also with the other
    // protocol.
    Endcon();
    // SFTP is chosen by the account's flag or by the way the server is written; from then on the
    // other methods pass their calls to this client.
    if (account.sftp || !CurlSftpClient::sftpServer(account.server).isEmpty()) {
        d->sftp = std::make_unique<CurlSftpClient>(d->cancelled,
                                                   SftpOptions{d->options.connectTimeoutSeconds,
                                                               d->options.stallSeconds,
                                                               d->options.sshFolder,
                                                               d->options.confirmHostKey});
        return d->sftp->openFtpConnection(account);
    }
    const std::optional<ServerAddress> address = parseServer(account.server);
    if (!address) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    // A line break in either would end the login command and start another one.
    if (hasControlCharacter(account.user) || hasControlCharacter(account.password)) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    curltransfer::ensureGlobalInit();
    d->easy.reset(curl_easy_init());
    if (!d->easy) {
        return FtpStatus::failure(FtpError::OutOfHandles);
    }
    // An IPv6 address needs brackets, as ":" introduces the port in a URL: "::1" becomes "[::1]".
    const QString host = address->host.contains(u':') ? u'[' + address->host + u']' : address->host;
    // Encoded so that an "@" in the user's name is not taken for the end of it: "user@site" gives
    // "user%40site@".
    const QByteArray userInfo = account.password.isEmpty() && !account.user.isEmpty()
                                    ? QUrl::toPercentEncoding(account.user) + '@'
                                    : QByteArray();
    d->baseUrl = "ftp://" + userInfo + host.toUtf8() + ':' + QByteArray::number(address->port) + '/';
    d->setCommonOptions(account);

    // Logging in is a request for the login folder without its contents.
    curl_easy_setopt(d->easy.get(), CURLOPT_NOBODY, 1L);
    FtpStatus status = d->perform(QByteArray());
    if (!status) {
        // After a failed login later requests find no handle and answer IncorrectHandleState. The
        // status already holds its own copy of the reply.
        Endcon();
    }
    return status;
}

FtpStatus CurlFtpClient::putfile(const QString& sMyRemote, const QString& sMyNew)
{
    if (d->sftp) {
        return d->sftp->putfile(sMyRemote, sMyNew);
    }
    const auto [folder, name] = splitPath(sMyRemote);
    if (name.isEmpty() || hasControlCharacter(sMyRemote)) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    const QFileInfo local(sMyNew);
    // Refuses folders as well as missing files.
    if (!local.isFile()) {
        return FtpStatus::failure(FtpError::FileNotFound);
    }
    FileHandle file(std::fopen(QFile::encodeName(sMyNew).constData(), "rb"));
    if (!file) {
        // The file may have vanished since the check above, so ENOENT is still told apart from a
        // file that cannot be read.
        return FtpStatus::failure(errno == ENOENT ? FtpError::FileNotFound : FtpError::ReadFault);
    }
    if (!d->easy) {
        return FtpStatus::failure(FtpError::IncorrectHandleState);
    }
    // Only borrowed: file closes it on return, after perform has finished reading.
    d->upload = file.get();
    curl_easy_setopt(d->easy.get(), CURLOPT_UPLOAD, 1L);
    // The cast is needed because curl_easy_setopt is variadic and reads exactly a curl_off_t here.
    curl_easy_setopt(d->easy.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(local.size()));
    return d->perform(urlPath(sMyRemote));
}

FtpStatus CurlFtpClient::deletefile(const QString& sMyRemote)
{
    if (d->sftp) {
        return d->sftp->deletefile(sMyRemote);
    }
    const auto [folder, name] = splitPath(sMyRemote);
    if (name.isEmpty() || hasControlCharacter(sMyRemote)) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    // For "fotos/a.jpg" the server gets a change to "fotos/" and then "DELE a.jpg".
    return d->commandsIn(folder, {"DELE " + name.toUtf8()});
}

FtpStatus CurlFtpClient::renamefile(const QString& sMyRemote, const QString& sNewName)
{
    if (d->sftp) {
        return d->sftp->renamefile(sMyRemote, sNewName);
    }
    const auto [folder, name] = splitPath(sMyRemote);
    // The new name must be bare: the file is renamed within its folder, not moved.
    if (name.isEmpty() || sNewName.isEmpty() || sNewName.contains(u'/') || hasControlCharacter(sMyRemote) ||
        hasControlCharacter(sNewName)) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    // RNTO has to follow RNFR directly, so both go in one list.
    return d->commandsIn(folder, {"RNFR " + name.toUtf8(), "RNTO " + sNewName.toUtf8()});
}

FtpListing CurlFtpClient::listNames(const QString& sFolder)
{
    if (d->sftp) {
        return d->sftp->listNames(sFolder);
    }
    FtpListing listing;
    if (hasControlCharacter(sFolder)) {
        listing.status = FtpStatus::failure(FtpError::InvalidUrl);
        return listing;
    }
    // Without the closing "/" libcurl would try to fetch a file of that name. An empty folder
    // becomes "/", which urlPath encodes as the server's root, not the login folder.
    const QString folder = sFolder.endsWith(u'/') ? sFolder : sFolder + u'/';
    if (d->easy) {
        // Asks for bare names (NLST) instead of the detailed listing, whose layout differs between
        // servers.
        curl_easy_setopt(d->easy.get(), CURLOPT_DIRLISTONLY, 1L);
    }
    listing.status = d->perform(urlPath(folder));
    if (!listing.status) {
        return listing;
    }
    for (QByteArray line : d->body.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // The text ends in a line feed, so the split leaves an empty last piece: "a.jpg\r\n" gives
        // "a.jpg" and "".
        if (line.isEmpty()) {
            continue;
        }
        // A new decoder for each line, so that an error in one name does not carry over to the
        // next. A name with invalid UTF-8 is left out of the list.
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString name = decoder.decode(line);
        if (!decoder.hasError()) {
            listing.names.append(name);
        }
    }
    return listing;
}

FtpDownload CurlFtpClient::getfile(const QString& sMyRemote)
{
    if (d->sftp) {
        return d->sftp->getfile(sMyRemote);
    }
    FtpDownload download;
    const auto [folder, name] = splitPath(sMyRemote);
    if (name.isEmpty() || hasControlCharacter(sMyRemote)) {
        download.status = FtpStatus::failure(FtpError::InvalidUrl);
        return download;
    }
    download.status = d->perform(urlPath(sMyRemote));
    if (download.status) {
        // Moves the body out without copying it. After a failure contents stays empty, so a
        // partial file is not handed over.
        download.contents = std::exchange(d->body, QByteArray());
    }
    return download;
}

// May be called with no session open, since resetting an empty pointer does nothing. The
// connections the multi handle keeps are closed with it.
void CurlFtpClient::Endcon()
{
    d->sftp.reset();
    d->easy.reset();
    d->multi.reset();
}

// Accepts "host", "host:2121", "[::1]", "[::1]:2121" and a bare "::1"; anything else gives no
// value. Without a port, address.port keeps its initial value.
std::optional<CurlFtpClient::ServerAddress> CurlFtpClient::parseServer(const QString& text)
{
    const QString server = text.trimmed();
    ServerAddress address;
    QString portText;
    bool bracketed = false;
    if (server.startsWith(u'[')) {
        const qsizetype close = server.indexOf(u']');
        if (close < 0) {
            return std::nullopt;
        }
        bracketed = true;
        // In "[::1]:2121" the bracket closes at index 4, so the 3 characters from index 1 are the
        // host and ":2121" is the rest.
        address.host = server.mid(1, close - 1);
        const QString rest = server.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) {
                return std::nullopt;
            }
            portText = rest.mid(1);
            if (portText.isEmpty()) {
                return std::nullopt;
            }
        }
    } else if (server.count(u':') > 1) {
        bracketed = true; // a bare IPv6 address takes the default port
        address.host = server;
    } else {
        const qsizetype colon = server.indexOf(u':');
        address.host = colon < 0 ? server : server.left(colon);
        if (colon >= 0) {
            portText = server.mid(colon + 1);
            if (portText.isEmpty()) {
                return std::nullopt;
            }
        }
    }
    if (address.host.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : address.host) {
        if (!isHostCharacter(c, bracketed)) {
            return std::nullopt;
        }
    }
    if (!portText.isEmpty()) {
        for (const QChar c : portText) {
            // isDigit also accepts digits of other scripts, hence the ASCII limit. Checking each
            // character also refuses "+21", which toInt would take.
            if (!c.isDigit() || c.unicode() >= 0x80) {
                return std::nullopt;
            }
        }
        bool ok = false;
        const int port = portText.toInt(&ok);
        // ok turns false when the number does not fit an int, as with "99999999999".
        if (!ok || port < 1 || port > 65535) {
            return std::nullopt;
        }
        address.port = port;
    }
    return address;
}

// Maps libcurl's result to the FtpError numbers callers know. osErrno counts only for broken
// connections.
int CurlFtpClient::errorCodeFor(int curlCode, long osErrno)
{
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
        return FtpError::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return FtpError::UnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
        return FtpError::InvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return FtpError::NameNotResolved;
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_CANT_GET_HOST:
        return FtpError::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return FtpError::Timeout;
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_PRET_FAILED:
    case CURLE_FTP_BAD_FILE_LIST:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_AUTH_ERROR:
        // The server answered and refused, so its reply explains more than a number could; perform
        // attaches it to this code.
        return FtpError::ExtendedError;
    case CURLE_FTP_WEIRD_SERVER_REPLY:
        return FtpError::LoginFailure;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // ECONNRESET means the other end cut the connection; any other break, including a transfer
        // that ended short, counts as aborted.
        return osErrno == ECONNRESET ? FtpError::ConnectionReset : FtpError::ConnectionAborted;
    case CURLE_READ_ERROR:
        return FtpError::ReadFault;
    case CURLE_ABORTED_BY_CALLBACK:
        return FtpError::OperationCancelled;
    case CURLE_PEER_FAILED_VERIFICATION:
        return FtpError::InvalidCertificateAuthority;
    case CURLE_USE_SSL_FAILED:
        return FtpError::TlsNotOffered;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return FtpError::SecurityChannelError;
    case CURLE_FAILED_INIT:
        return FtpError::OutOfHandles;
    default:
        // Takes the codes not listed above, such as CURLE_OUT_OF_MEMORY and CURLE_WRITE_ERROR.
        return FtpError::InternalError;
    }
}

FtpClientFactory CurlFtpClient::factory(CurlFtpOptions options)
{
    // The options are captured by copy and copied again for each client, so the caller's may go.
    // The flag is passed on by address and must outlive the clients made with it.
    return [options](const std::atomic<bool>& cancelled) -> std::unique_ptr<FtpClient> {
        return std::make_unique<CurlFtpClient>(&cancelled, options);
    };
}
