/*
 * Runs a batch through the single calls a client implements, one request after another on the
 * calling thread. A failed request does not end the batch; only the stop hook does.
 */
#include "FtpClient.h"

FtpReply FtpClient::runOne(const FtpRequest& request)
{
    FtpReply reply;
    // Set even when the call below fails: it says the request was started, while status says how
    // it ended.
    reply.performed = true;
    switch (request.kind) {
    case FtpRequest::Kind::Put:
        reply.status = putfile(request.remote, request.argument);
        break;
    case FtpRequest::Kind::Rename:
        reply.status = renamefile(request.remote, request.argument);
        break;
    case FtpRequest::Kind::Delete:
        reply.status = deletefile(request.remote);
        break;
    case FtpRequest::Kind::List: {
        FtpListing listing = listNames(request.remote);
        reply.status = listing.status;
        reply.names = std::move(listing.names);
        break;
    }
    case FtpRequest::Kind::MakeFolder:
        reply.status = makefolder(request.remote);
        break;
    case FtpRequest::Kind::Get: {
        FtpDownload download = getfile(request.remote);
        reply.status = download.status;
        reply.contents = std::move(download.contents);
        break;
    }
    }
    return reply;
}

QList<FtpReply> FtpClient::runTogether(const QList<FtpRequest>& requests, const FtpBatchHooks& hooks)
{
    QList<FtpReply> replies(requests.size());
    for (qsizetype i = 0; i < requests.size(); ++i) {
        // The replies not reached keep their defaults: if stop turns true before the third of five
        // requests, replies 2 to 4 stay unperformed with OperationCancelled.
        if (hooks.stop && hooks.stop()) {
            break;
        }
        replies[i] = runOne(requests[i]);
        if (hooks.done) {
            hooks.done(static_cast<int>(i), replies[i]);
        }
    }
    return replies;
}
