#pragma once

#include "ftp.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Outcome of one FTP operation: success, or an error code of ftp.h together with
// the server's last reply when the server itself refused.
struct FtpStatus
{
    int code = FtpError::None;
    std::optional<QByteArray> lastResponse;

    static FtpStatus ok() { return {}; }
    static FtpStatus failure(int code, std::optional<QByteArray> reply = std::nullopt)
    {
        return {code, std::move(reply)};
    }

    explicit operator bool() const { return code == FtpError::None; }
    // The operator's text for the error (InternetErrorText); empty on success.
    QString text() const { return code == FtpError::None ? QString() : InternetErrorText(code, lastResponse); }
};
