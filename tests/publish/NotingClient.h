/*
 * Wraps a real FtpClient and writes down the changes requested through it, while the wrapped
 * client does the work. Single calls and batches add to the same list in the same wording, so a
 * test can compare them alike. Opening, listing, downloading and closing pass through without a
 * note. Batches also get a wrapped completion hook, which lets a test react when a photo has
 * arrived.
 */
#pragma once

#include "transport/FtpClient.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A real session that notes every change it is asked to make on the server ("put <remote>", "delete <remote>",
// "rename <remote> -> <name>", "mkdir <remote>"), in the order asked.
class NotingClient : public FtpClient
{
public:
    // Takes ownership of the real client but only refers to the list, which must outlive this
    // object.
    NotingClient(std::unique_ptr<FtpClient> real, QStringList& notes)
        : m_real(std::move(real))
        , m_notes(notes)
    {}
    FtpStatus openFtpConnection(const FtpAccount& account) override { return m_real->openFtpConnection(account); }
    FtpStatus putfile(const QString& remote, const QString& local) override
    {
        // Noted before the call, so an upload that fails is listed too. A single upload doesn't
        // trigger onPhotoSent.
        m_notes.append(QStringLiteral("put ") + remote);
        return m_real->putfile(remote, local);
    }
    FtpStatus deletefile(const QString& remote) override
    {
        m_notes.append(QStringLiteral("delete ") + remote);
        return m_real->deletefile(remote);
    }
    FtpStatus renamefile(const QString& remote, const QString& name) override
    {
        m_notes.append(QStringLiteral("rename %1 -> %2").arg(remote, name));
        return m_real->renamefile(remote, name);
    }
    FtpListing listNames(const QString& folder) override { return m_real->listNames(folder); }
    FtpDownload getfile(const QString& remote) override { return m_real->getfile(remote); }
    FtpStatus makefolder(const QString& remote) override
    {
        m_notes.append(QStringLiteral("mkdir ") + remote);
        return m_real->makefolder(remote);
    }
    void Endcon() override { m_real->Endcon(); }
    // Heard when a photo's upload in a batch has ended well.
    std::function<void()> onPhotoSent;

    // Batches go to the real client whole, so they run over its several connections; they are
    // noted in the order asked.
    QList<FtpReply> runTogether(const QList<FtpRequest>& requests, const FtpBatchHooks& given) override
    {
        // Works on a copy, so the caller's other hooks stay in place and only done is replaced.
        FtpBatchHooks hooks = given;
        // The requests are held by reference, so this hook is valid only while runTogether is
        // running.
        hooks.done = [this, &requests, given](int index, const FtpReply& reply) {
            const FtpRequest& request = requests[index];
            // Counts successful uploads only: "/web/img/a.jpg" triggers the callback,
            // "/web/img/a.jpg.tesmar" doesn't. It runs before the caller's own hook.
            if (onPhotoSent && reply.status && request.kind == FtpRequest::Kind::Put &&
                request.remote.contains(QStringLiteral("/img/")) &&
                !request.remote.contains(QStringLiteral(".tesmar"))) {
                onPhotoSent();
            }
            if (given.done) {
                given.done(index, reply);
            }
        };
        // Noting everything before the batch starts keeps the order independent of which
        // connection finishes first, and includes requests that later fail.
        for (const FtpRequest& request : requests) {
            switch (request.kind) {
            case FtpRequest::Kind::Put:
                m_notes.append(QStringLiteral("put ") + request.remote);
                break;
            case FtpRequest::Kind::Delete:
                m_notes.append(QStringLiteral("delete ") + request.remote);
                break;
            case FtpRequest::Kind::Rename:
                m_notes.append(QStringLiteral("rename %1 -> %2").arg(request.remote, request.argument));
                break;
            case FtpRequest::Kind::MakeFolder:
                m_notes.append(QStringLiteral("mkdir ") + request.remote);
                break;
            // These change nothing on the server, so they leave no note, as with the single calls.
            case FtpRequest::Kind::List:
            case FtpRequest::Kind::Get:
                break;
            }
        }
        return m_real->runTogether(requests, hooks);
    }

private:
    std::unique_ptr<FtpClient> m_real;
    QStringList& m_notes;
};
