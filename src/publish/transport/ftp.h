#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Error codes of the FTP layer. They follow the Windows Internet error numbering
// (12001 to 12036) so that an operator's report or a support note can name them;
// CurlFtpClient.h says which transport failure gives which code.
namespace FtpError {
constexpr int None = 0;
constexpr int FileNotFound = 2; // local file missing or not a regular file
constexpr int ReadFault = 30;   // local file could not be read
constexpr int OutOfHandles = 12001;
constexpr int Timeout = 12002;
constexpr int ExtendedError = 12003; // the server refused; its own reply says why
constexpr int InternalError = 12004;
constexpr int InvalidUrl = 12005;
constexpr int UnrecognizedScheme = 12006;
constexpr int NameNotResolved = 12007;
constexpr int LoginFailure = 12015;
constexpr int OperationCancelled = 12017;
constexpr int IncorrectHandleState = 12019; // a call while no session is open
constexpr int CannotConnect = 12029;
constexpr int ConnectionAborted = 12030;
constexpr int ConnectionReset = 12031;
constexpr int InvalidCertificateAuthority = 12045;
constexpr int SecurityChannelError = 12157;
// Of this program, outside the Windows numbering: TLS is required and the server does not offer it.
constexpr int TlsNotOffered = 13001;
// SFTP: the server's host key is not the one known_hosts holds for it.
constexpr int SshHostKeyChanged = 13002;
// SFTP: the server's host key is unknown and was not accepted.
constexpr int SshHostKeyRefused = 13003;
// SFTP: neither the password nor the user's key was accepted.
constexpr int SshLoginDenied = 13004;
// SFTP: the SSH session failed in some other way.
constexpr int SshFailure = 13005;
} // namespace FtpError

// Text shown after "Error: " in the publishing status line for an FTP error code.
// Every code of 12001 to 12031 and 12036 has its fixed English text (some end in a
// blank, kept on purpose); the TLS failures 12045 (certificate not trusted) and
// 12157 (no secure channel), TlsNotOffered and the SSH codes have Spanish texts of their own; any other code gives
// "Error details not available.".
// For 12003 the text is the server's own last reply, lastResponse, cut at its first
// NUL; when there is none, or it would not fit a 256-byte buffer with its
// terminator, the text is "Extended error returned from server.".
QString InternetErrorText(int lErrorCode, const std::optional<QByteArray>& lastResponse = std::nullopt);

// The text before the first NUL character, or the whole text when it holds none.
QString StripNull(const QString& text);
