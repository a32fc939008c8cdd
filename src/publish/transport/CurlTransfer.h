#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <memory>

// What the FTP and SFTP clients share of libcurl: ownership of its objects, the check of
// texts that go into a request, and the state and callbacks of one transfer.
namespace curltransfer {

inline void ensureGlobalInit()
{
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
}

struct EasyCleanup
{
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistFree
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct FileClose
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using Slist = std::unique_ptr<curl_slist, SlistFree>;
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

inline bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

// The body received, the file sent and the cancel flag of the request in progress; a
// client's state derives from it and attaches it to its handle once.
struct Transfer
{
    // Bodies (listings, downloads) are capped: a hostile or broken server must not make the
    // program hold unbounded data.
    static constexpr qsizetype MaxBodyBytes = 16 * 1024 * 1024;

    const std::atomic<bool>* cancelled = nullptr; // read during every request; may be null
    QByteArray body;
    bool bodyTooLong = false;
    std::FILE* upload = nullptr;

    bool isCancelled() const { return cancelled && cancelled->load(); }

    // Points the handle's body, upload and progress callbacks at this transfer.
    void attach(CURL* h)
    {
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Transfer::onRead);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }

    // Before a request: no body yet.
    void startRequest()
    {
        body.clear();
        bodyTooLong = false;
    }

    // After a request: puts back the options every kind of request may set, so none outlives
    // the file it points to, whichever way the request ends. The client resets its own
    // command list.
    void resetRequestOptions(CURL* h)
    {
        upload = nullptr;
        if (!h) {
            return;
        }
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 0L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    }

private:
    static size_t onBody(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        if (t->body.size() + static_cast<qsizetype>(n) > MaxBodyBytes) {
            t->bodyTooLong = true;
            return 0; // makes libcurl stop the transfer
        }
        t->body.append(data, static_cast<qsizetype>(n));
        return n;
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = std::fread(buffer, size, count, t->upload);
        if (n == 0 && std::ferror(t->upload)) {
            return CURL_READFUNC_ABORT;
        }
        return n;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<const Transfer*>(self)->isCancelled() ? 1 : 0;
    }
};

} // namespace curltransfer
