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
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <cstdio>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace {

using curltransfer::EasyHandle;
using curltransfer::FileHandle;
using curltransfer::hasControlCharacter;
using curltransfer::Slist;

// Server replies kept for error texts are capped, as bodies are: a hostile or broken
// server must not make the program hold unbounded data.
constexpr qsizetype MaxReplyBytes = 64 * 1024;

struct MultiCleanup
{
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;

bool isReplyStart(const QByteArray& line)
{
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]));
}

// The last line of a reply: its code followed by a blank or by nothing.
bool isReplyEnd(const QByteArray& line)
{
    return isReplyStart(line) && (line.size() == 3 || line[3] == ' ');
}

// Folder part of a path ("" when it has none) and the name after its last "/".
std::pair<QString, QString> splitPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        return {QString(), path};
    }
    return {path.left(slash + 1), path.mid(slash + 1)};
}

// Path part of the URL: percent-encoded so that no byte of a name can change what the
// URL means; a leading "/" stays part of the path (absolute) instead of a separator.
QByteArray urlPath(const QString& path)
{
    QByteArray encoded = QUrl::toPercentEncoding(path, "/");
    if (encoded.startsWith('/')) {
        encoded.replace(0, 1, "%2F");
    }
    return encoded;
}

bool isHostCharacter(QChar c, bool bracketed)
{
    if (c.unicode() >= 0x80) {
        return !bracketed && c.isLetterOrNumber();
    }
    if (c.isLetterOrNumber() || c == u'.') {
        return true;
    }
    return bracketed ? (c == u':' || c == u'%') : (c == u'-' || c == u'_');
}

} // namespace

namespace {

// One control connection of a session and what one request on it needs while it runs: the
// body, the file sent, the commands sent after it and the server's replies. Each lane has a
// multi handle of its own, so libcurl keeps its connection for it alone (libcurl's shared
// pool would at times queue a request behind another's connection instead of using an idle one).
struct Lane : curltransfer::Transfer
{
    MultiHandle multi; // declared before easy: the easy handle goes first
    EasyHandle easy;
    FtpRequest::Kind kind = FtpRequest::Kind::Put;
    FileHandle file;  // what a Put sends
    Slist commands;   // what a Rename or Delete sends
    QByteArray replyInProgress;
    std::optional<QByteArray> lastReply;
    bool anyReply = false; // the request in progress has heard a reply
    bool opened = false;   // the request in progress opened its control connection
    bool loggedIn = false; // the server accepted a login during the request in progress
    std::atomic<bool> retired = false; // the server would not take a connection of this lane's: it runs nothing more
    // The folder the connection is in after its last request, when that request succeeded:
    // a request for the same folder then needs no CWD on this lane.
    std::optional<QString> folder;
    QString requestFolder;

    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        const size_t n = size * count;
        static_cast<Lane*>(self)->addReplyLine(QByteArray(data, static_cast<qsizetype>(n)));
        return n;
    }

    void addReplyLine(QByteArray line)
    {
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
            replyInProgress.append(line.left(MaxReplyBytes - replyInProgress.size()));
        }
        if (isReplyEnd(line)) {
            // 230: logged in; 202: no password needed.
            loggedIn = loggedIn || replyInProgress.startsWith("230") || replyInProgress.startsWith("202");
            if (!anyReply) {
                // A request that opens its own control connection hears the greeting first (or a refusal in its place).
                anyReply = true;
                opened = replyInProgress.startsWith("220") || replyInProgress.startsWith("421") ||
                         replyInProgress.startsWith("120");
            }
            lastReply = replyInProgress;
            replyInProgress.clear();
        }
    }

    bool setCommonOptions(const FtpAccount& account, const CurlFtpOptions& options)
    {
        multi.reset(curl_multi_init());
        easy.reset(curl_easy_init());
        CURL* h = easy.get();
        if (!h || !multi) {
            return false;
        }
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // direct access, whatever the environment says
        curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
        curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
        curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
        // Downloads are read whole and capped by the body callback: asking the size first
        // would only cost a round trip.
        curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeoutSeconds));
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(options.responseTimeoutSeconds));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallSeconds));

        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(account.tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        const QString& caFile = account.certificateFile.isEmpty() ? options.caFile : account.certificateFile;
        if (!caFile.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, QFile::encodeName(caFile).constData());
        }

        if (!account.password.isEmpty()) {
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

        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Lane::onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        attach(h);
        return true;
    }

    // The folder a request works in: libcurl changes into it first.
    static QString folderOf(const FtpRequest& request)
    {
        if (request.kind == FtpRequest::Kind::List) {
            return request.remote.endsWith(u'/') ? request.remote : request.remote + u'/';
        }
        return splitPath(request.remote).first;
    }

    // Sets the handle up for one request. A request that fails before reaching the server
    // (a path the client refuses, a missing local file) ends here with its status.
    std::optional<FtpStatus> prepare(const QByteArray& baseUrl, const FtpRequest& request)
    {
        CURL* h = easy.get();
        if (!h) {
            return FtpStatus::failure(FtpError::IncorrectHandleState);
        }
        kind = request.kind;
        requestFolder = folderOf(request);
        const auto [folder, name] = splitPath(request.remote);
        if (hasControlCharacter(request.remote)) {
            return FtpStatus::failure(FtpError::InvalidUrl);
        }
        QByteArray path;
        switch (request.kind) {
        case FtpRequest::Kind::Put: {
            if (name.isEmpty()) {
                return FtpStatus::failure(FtpError::InvalidUrl);
            }
            const QFileInfo local(request.argument);
            if (!local.isFile()) {
                return FtpStatus::failure(FtpError::FileNotFound);
            }
            file.reset(std::fopen(QFile::encodeName(request.argument).constData(), "rb"));
            if (!file) {
                return FtpStatus::failure(errno == ENOENT ? FtpError::FileNotFound : FtpError::ReadFault);
            }
            upload = file.get();
            curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(local.size()));
            path = urlPath(request.remote);
            break;
        }
        case FtpRequest::Kind::Rename:
            if (name.isEmpty() || request.argument.isEmpty() || request.argument.contains(u'/') ||
                hasControlCharacter(request.argument)) {
                return FtpStatus::failure(FtpError::InvalidUrl);
            }
            if (!setCommands({"RNFR " + name.toUtf8(), "RNTO " + request.argument.toUtf8()})) {
                return FtpStatus::failure(FtpError::InternalError);
            }
            path = urlPath(folder);
            break;
        case FtpRequest::Kind::MakeFolder: {
            // "/noexiste/" names the folder as "/noexiste" does.
            const auto [parent, leaf] = splitPath(request.remote.endsWith(u'/') ? request.remote.chopped(1)
                                                                                : request.remote);
            if (leaf.isEmpty()) {
                return FtpStatus::failure(FtpError::InvalidUrl);
            }
            requestFolder = parent;
            if (!setCommands({"MKD " + leaf.toUtf8()})) {
                return FtpStatus::failure(FtpError::InternalError);
            }
            path = urlPath(parent);
            break;
        }
        case FtpRequest::Kind::Delete:
            if (name.isEmpty()) {
                return FtpStatus::failure(FtpError::InvalidUrl);
            }
            if (!setCommands({"DELE " + name.toUtf8()})) {
                return FtpStatus::failure(FtpError::InternalError);
            }
            path = urlPath(folder);
            break;
        case FtpRequest::Kind::List:
            curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
            path = urlPath(request.remote.endsWith(u'/') ? request.remote : request.remote + u'/');
            break;
        case FtpRequest::Kind::Get:
            if (name.isEmpty()) {
                return FtpStatus::failure(FtpError::InvalidUrl);
            }
            path = urlPath(request.remote);
            break;
        }
        return start(baseUrl + path);
    }

    // Sets the handle up for a login: the login folder, without its contents.
    std::optional<FtpStatus> prepareLogin(const QByteArray& baseUrl)
    {
        if (!easy) {
            return FtpStatus::failure(FtpError::IncorrectHandleState);
        }
        kind = FtpRequest::Kind::List;
        requestFolder.clear();
        curl_easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
        return start(baseUrl);
    }

    // Whether the request that just failed never got past opening its own connection and
    // logging in (a server that takes fewer connections at once answers so): then nothing
    // of it reached the server, and it can be run on another lane.
    bool failedToConnect(CURLcode result) const
    {
        if (result == CURLE_OK || result == CURLE_ABORTED_BY_CALLBACK || loggedIn) {
            return false;
        }
        return opened || (!anyReply && result == CURLE_COULDNT_CONNECT);
    }

    // What the request that just ended came to; puts back the options it set, so none
    // outlives the command list or file it points to.
    FtpReply finish(CURLcode result)
    {
        FtpReply reply;
        reply.performed = true;
        long osErrno = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &osErrno);
        if (result == CURLE_OK) {
            reply.status = FtpStatus::ok();
            folder = requestFolder;
            if (kind == FtpRequest::Kind::List) {
                reply.names = namesIn(body);
            } else if (kind == FtpRequest::Kind::Get) {
                reply.contents = std::exchange(body, QByteArray());
            }
        } else {
            folder.reset();
            const int code = bodyTooLong ? FtpError::InternalError : CurlFtpClient::errorCodeFor(result, osErrno);
            reply.status = FtpStatus::failure(code, code == FtpError::ExtendedError ? lastReply : std::nullopt);
        }
        resetRequestOptions();
        return reply;
    }

    void resetRequestOptions()
    {
        Transfer::resetRequestOptions(easy.get());
        if (easy) {
            curl_easy_setopt(easy.get(), CURLOPT_POSTQUOTE, nullptr);
        }
        commands.reset();
        file.reset();
        body.clear();
    }

private:
    std::optional<FtpStatus> start(const QByteArray& url)
    {
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.constData());
        replyInProgress.clear();
        lastReply.reset();
        anyReply = false;
        opened = false;
        loggedIn = false;
        startRequest();
        return std::nullopt;
    }

    // Commands sent once in the folder of the request's URL: "CWD folder" (when needed), then these.
    bool setCommands(const QList<QByteArray>& lines)
    {
        Slist list;
        for (const QByteArray& line : lines) {
            curl_slist* grown = curl_slist_append(list.get(), line.constData());
            if (!grown) {
                return false;
            }
            (void)list.release();
            list.reset(grown);
        }
        commands = std::move(list);
        curl_easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy.get(), CURLOPT_POSTQUOTE, commands.get());
        return true;
    }

    static QStringList namesIn(const QByteArray& listing)
    {
        QStringList names;
        for (QByteArray line : listing.split('\n')) {
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            if (line.isEmpty()) {
                continue;
            }
            auto decoder = QStringDecoder(QStringDecoder::Utf8);
            const QString name = decoder.decode(line);
            if (!decoder.hasError()) {
                names.append(name);
            }
        }
        return names;
    }
};

} // namespace

struct CurlFtpClient::Impl
{
    const std::atomic<bool>* cancelled = nullptr;
    CurlFtpOptions options;
    std::unique_ptr<CurlSftpClient> sftp; // the session, when it is SFTP
    std::vector<std::unique_ptr<Lane>> lanes;
    QByteArray baseUrl;  // "ftp://host:port/"

    bool isCancelled() const { return cancelled && cancelled->load(); }

    // Sets up request number index on a lane (nothing: it is ready to run), and hears
    // how each ended.
    using Starter = std::function<std::optional<FtpStatus>(int index, Lane& lane)>;
    using Ender = std::function<void(int index, int laneIndex, FtpReply reply)>;

    // Runs the request prepared on a lane to its end, on the calling thread. libcurl's loop
    // is driven here with a short wait of our own: curl_easy_perform at times sleeps a whole
    // second between the passive-mode reply and opening the data connection, when the socket
    // it would wait on is not yet known to it.
    static CURLcode runLane(Lane& lane)
    {
        constexpr int PollMilliseconds = 10;
        CURLM* m = lane.multi.get();
        if (curl_multi_add_handle(m, lane.easy.get()) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        CURLcode result = CURLE_OK;
        bool done = false;
        while (!done) {
            int running = 0;
            CURLMcode code = curl_multi_perform(m, &running);
            if (code == CURLM_OK && running > 0) {
                code = curl_multi_poll(m, nullptr, 0, PollMilliseconds, nullptr);
            }
            if (code != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == lane.easy.get()) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (!done && running == 0) {
                result = CURLE_FAILED_INIT; // nothing runs and nothing ended: never seen, but no endless loop
                break;
            }
        }
        curl_multi_remove_handle(m, lane.easy.get());
        return result;
    }

    // Runs count requests over the first width lanes that are not retired, each lane on a
    // thread of its own taking the next request as soon as its previous one ended: libcurl
    // waits for some FTP replies (the end of a transfer, commands sent after it) without
    // returning, so lanes sharing one thread would wait for one another. end hears each
    // request's end on the calling thread. With moveOnRefusal, a request whose new
    // connection the server would not take retires its lane and goes to another, while
    // another is left.
    void schedule(int count,
                  int width,
                  const Starter& start,
                  const Ender& end,
                  const std::function<bool()>& stop,
                  bool moveOnRefusal,
                  const std::function<QString(int index)>& folderOf = {})
    {
        width = std::clamp(width, 0, static_cast<int>(lanes.size()));
        const bool onThisThread = width == 1;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<int> pending(static_cast<std::size_t>(std::max(count, 0))); // not started yet, in order
        std::iota(pending.begin(), pending.end(), 0);
        int busy = 0;    // lanes running a request
        int working = 0; // lane threads not yet ended
        struct Ended
        {
            int index;
            int laneIndex;
            FtpReply reply;
        };
        std::deque<Ended> ended;

        auto anotherLaneLeft = [&](int laneIndex) {
            for (int i = 0; i < width; ++i) {
                if (i != laneIndex && !lanes[static_cast<std::size_t>(i)]->retired) {
                    return true;
                }
            }
            return false;
        };
        std::vector<char> idle(static_cast<std::size_t>(width), 1); // lanes waiting for a request
        // Whether another idle lane is already in this folder, and so better placed to take it.
        auto claimedByAnother = [&](const Lane& lane, const QString& folder) {
            for (int i = 0; i < width; ++i) {
                const Lane& other = *lanes[static_cast<std::size_t>(i)];
                if (&other != &lane && idle[static_cast<std::size_t>(i)] && !other.retired && other.folder &&
                    *other.folder == folder) {
                    return true;
                }
            }
            return false;
        };
        // The lane's next request, or -1 when none is left for it; called with the mutex held.
        // Requests come in order, except that a lane takes one in the folder it is already in
        // first, and leaves one to another idle lane that is in its folder.
        auto take = [&](int laneIndex, std::unique_lock<std::mutex>& lock) {
            Lane& lane = *lanes[static_cast<std::size_t>(laneIndex)];
            for (;;) {
                if (lane.retired) {
                    return -1;
                }
                if (isCancelled() || (stop && stop())) {
                    pending.clear(); // the rest are never started
                }
                if (pending.empty() && busy == 0) {
                    return -1; // nothing can come back to run again
                }
                auto chosen = pending.end();
                for (auto it = pending.begin(); it != pending.end() && chosen == pending.end(); ++it) {
                    if (folderOf && lane.folder && *lane.folder == folderOf(*it)) {
                        chosen = it;
                    }
                }
                for (auto it = pending.begin(); it != pending.end() && chosen == pending.end(); ++it) {
                    if (!folderOf || !claimedByAnother(lane, folderOf(*it))) {
                        chosen = it;
                    }
                }
                if (chosen != pending.end()) {
                    const int index = *chosen;
                    pending.erase(chosen);
                    idle[static_cast<std::size_t>(laneIndex)] = 0;
                    return index;
                }
                changed.wait(lock);
            }
        };
        auto work = [&](int laneIndex) {
            Lane& lane = *lanes[static_cast<std::size_t>(laneIndex)];
            std::unique_lock lock(mutex);
            for (int index = take(laneIndex, lock); index >= 0; index = take(laneIndex, lock)) {
                ++busy;
                lock.unlock();
                // Nothing when the request goes to another lane.
                const auto perform = [&]() -> std::optional<FtpReply> {
                    if (std::optional<FtpStatus> early = start(index, lane)) {
                        lane.resetRequestOptions();
                        return endedAtOnce(*early);
                    }
                    const CURLcode result = runLane(lane);
                    {
                        const std::lock_guard guard(mutex);
                        if (moveOnRefusal && lane.failedToConnect(result) && anotherLaneLeft(laneIndex)) {
                            lane.retired = true;
                            pending.push_front(index);
                            lane.resetRequestOptions();
                            return std::nullopt;
                        }
                    }
                    return lane.finish(result);
                };
                std::optional<FtpReply> reply = perform();
                lock.lock();
                --busy;
                idle[static_cast<std::size_t>(laneIndex)] = 1;
                if (reply && onThisThread) {
                    lock.unlock();
                    end(index, laneIndex, std::move(*reply));
                    lock.lock();
                } else if (reply) {
                    ended.push_back({index, laneIndex, std::move(*reply)});
                }
                changed.notify_all();
            }
            --working;
            changed.notify_all();
        };

        if (onThisThread) {
            ++working;
            work(0); // one lane: no thread needed
        } else if (width > 1) {
            std::vector<std::thread> threads;
            working = width;
            for (int i = 0; i < width; ++i) {
                threads.emplace_back(work, i);
            }
            std::unique_lock lock(mutex);
            while (working > 0 || !ended.empty()) {
                if (ended.empty()) {
                    changed.wait(lock);
                    continue;
                }
                Ended next = std::move(ended.front());
                ended.pop_front();
                lock.unlock();
                end(next.index, next.laneIndex, std::move(next.reply));
                lock.lock();
            }
            lock.unlock();
            for (std::thread& thread : threads) {
                thread.join();
            }
        }
        for (Ended& e : ended) {
            end(e.index, e.laneIndex, std::move(e.reply));
        }
    }

    // One request on the first lane.
    FtpReply runSingle(const FtpRequest& request)
    {
        Lane* lane = laneFor(request);
        if (!lane) {
            return endedAtOnce(FtpStatus::failure(FtpError::IncorrectHandleState));
        }
        if (isCancelled()) {
            return endedAtOnce(FtpStatus::failure(FtpError::OperationCancelled));
        }
        if (std::optional<FtpStatus> early = lane->prepare(baseUrl, request)) {
            lane->resetRequestOptions();
            return endedAtOnce(*early);
        }
        return lane->finish(runLane(*lane));
    }

    static FtpReply endedAtOnce(const FtpStatus& status)
    {
        FtpReply reply;
        reply.performed = true;
        reply.status = status;
        return reply;
    }

    // The lane for one request: one already in its folder, else the first connected one, else the first.
    Lane* laneFor(const FtpRequest& request)
    {
        const QString folder = Lane::folderOf(request);
        Lane* connected = nullptr;
        for (const auto& lane : lanes) {
            if (lane->retired || !lane->folder) {
                continue;
            }
            if (*lane->folder == folder) {
                return lane.get();
            }
            if (!connected) {
                connected = lane.get();
            }
        }
        return connected ? connected : (lanes.empty() ? nullptr : lanes.front().get());
    }
};

CurlFtpClient::CurlFtpClient(const std::atomic<bool>* cancelled, CurlFtpOptions options)
    : d(std::make_unique<Impl>())
{
    d->cancelled = cancelled;
    d->options = std::move(options);
}

CurlFtpClient::~CurlFtpClient() = default;

FtpStatus CurlFtpClient::openFtpConnection(const FtpAccount& account)
{
    Endcon();
    if (account.sftp || !CurlSftpClient::sftpServer(account.server).isEmpty()) {
        d->sftp = std::make_unique<CurlSftpClient>(d->cancelled,
                                                   SftpOptions{d->options.connectTimeoutSeconds,
                                                               d->options.stallSeconds,
                                                               d->options.sshFolder,
                                                               d->options.confirmHostKey,
                                                               d->options.connections});
        return d->sftp->openFtpConnection(account);
    }
    const std::optional<ServerAddress> address = parseServer(account.server);
    if (!address) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    if (hasControlCharacter(account.user) || hasControlCharacter(account.password)) {
        return FtpStatus::failure(FtpError::InvalidUrl);
    }
    curltransfer::ensureGlobalInit();
    const int laneCount = std::max(1, d->options.connections);
    for (int i = 0; i < laneCount; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->cancelled = d->cancelled;
        if (!lane->setCommonOptions(account, d->options)) {
            if (i == 0) {
                Endcon();
                return FtpStatus::failure(FtpError::OutOfHandles);
            }
            break;
        }
        d->lanes.push_back(std::move(lane));
    }
    const QString host = address->host.contains(u':') ? u'[' + address->host + u']' : address->host;
    const QByteArray userInfo = account.password.isEmpty() && !account.user.isEmpty()
                                    ? QUrl::toPercentEncoding(account.user) + '@'
                                    : QByteArray();
    d->baseUrl = "ftp://" + userInfo + host.toUtf8() + ':' + QByteArray::number(address->port) + '/';

    // A login known to work opens every connection at once. Otherwise the first logs in alone:
    // a wrong password must count as one failed login with the server, not several; the
    // others then connect when a batch first needs them.
    const int lanes = static_cast<int>(d->lanes.size());
    const int logins = account.knownLogin ? lanes : 1;
    // The session is open when any connection got in: a server that takes fewer connections
    // may refuse whichever came second. Lanes whose login failed run nothing.
    std::optional<FtpStatus> refusal;
    bool in = false;
    d->schedule(
        logins,
        logins,
        [this](int, Lane& lane) { return lane.prepareLogin(d->baseUrl); },
        [&](int, int laneIndex, const FtpReply& reply) {
            if (reply.status) {
                in = true;
            } else {
                d->lanes[static_cast<std::size_t>(laneIndex)]->retired = true;
                if (!refusal) {
                    refusal = reply.status;
                }
            }
        },
        {},
        false);
    if (!in) {
        Endcon();
        return refusal.value_or(FtpStatus::failure(FtpError::InternalError));
    }
    return FtpStatus::ok();
}

FtpStatus CurlFtpClient::putfile(const QString& sMyRemote, const QString& sMyNew)
{
    if (d->sftp) {
        return d->sftp->putfile(sMyRemote, sMyNew);
    }
    return d->runSingle({FtpRequest::Kind::Put, sMyRemote, sMyNew}).status;
}

FtpStatus CurlFtpClient::deletefile(const QString& sMyRemote)
{
    if (d->sftp) {
        return d->sftp->deletefile(sMyRemote);
    }
    return d->runSingle({FtpRequest::Kind::Delete, sMyRemote, {}}).status;
}

bool CurlFtpClient::replacedInTwoSteps() const
{
    return d->sftp && d->sftp->replacedInTwoSteps();
}

FtpStatus CurlFtpClient::makefolder(const QString& sMyRemote)
{
    if (d->sftp) {
        return d->sftp->makefolder(sMyRemote);
    }
    return d->runSingle({FtpRequest::Kind::MakeFolder, sMyRemote, {}}).status;
}

FtpStatus CurlFtpClient::renamefile(const QString& sMyRemote, const QString& sNewName)
{
    if (d->sftp) {
        return d->sftp->renamefile(sMyRemote, sNewName);
    }
    return d->runSingle({FtpRequest::Kind::Rename, sMyRemote, sNewName}).status;
}

FtpListing CurlFtpClient::listNames(const QString& sFolder)
{
    if (d->sftp) {
        return d->sftp->listNames(sFolder);
    }
    FtpReply reply = d->runSingle({FtpRequest::Kind::List, sFolder, {}});
    return {reply.status, std::move(reply.names)};
}

FtpDownload CurlFtpClient::getfile(const QString& sMyRemote)
{
    if (d->sftp) {
        return d->sftp->getfile(sMyRemote);
    }
    FtpReply reply = d->runSingle({FtpRequest::Kind::Get, sMyRemote, {}});
    return {reply.status, std::move(reply.contents)};
}

QList<FtpReply> CurlFtpClient::runTogether(const QList<FtpRequest>& requests, const FtpBatchHooks& hooks)
{
    if (d->sftp) {
        return d->sftp->runTogether(requests, hooks);
    }
    QList<FtpReply> replies(requests.size());
    if (d->lanes.empty()) {
        return FtpClient::runTogether(requests, hooks); // each call then says no session is open
    }
    d->schedule(
        static_cast<int>(requests.size()),
        static_cast<int>(d->lanes.size()),
        [&](int index, Lane& lane) { return lane.prepare(d->baseUrl, requests[index]); },
        [&](int index, int, FtpReply reply) {
            replies[index] = std::move(reply);
            if (hooks.done) {
                hooks.done(index, replies[index]);
            }
        },
        hooks.stop,
        true,
        [&](int index) { return Lane::folderOf(requests[index]); });
    return replies;
}

void CurlFtpClient::Endcon()
{
    d->sftp.reset();
    // Each connection waits for the server's goodbye as it closes: they close at the same time.
    std::vector<std::thread> closing;
    for (std::size_t i = 1; i < d->lanes.size(); ++i) {
        closing.emplace_back([lane = std::move(d->lanes[i])]() mutable { lane.reset(); });
    }
    d->lanes.clear();
    for (std::thread& thread : closing) {
        thread.join();
    }
}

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
            if (!c.isDigit() || c.unicode() >= 0x80) {
                return std::nullopt;
            }
        }
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            return std::nullopt;
        }
        address.port = port;
    }
    return address;
}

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
        return FtpError::ExtendedError;
    case CURLE_FTP_WEIRD_SERVER_REPLY:
        return FtpError::LoginFailure;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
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
        return FtpError::InternalError;
    }
}

FtpClientFactory CurlFtpClient::factory(CurlFtpOptions options)
{
    return [options](const std::atomic<bool>& cancelled) -> std::unique_ptr<FtpClient> {
        return std::make_unique<CurlFtpClient>(&cancelled, options);
    };
}

