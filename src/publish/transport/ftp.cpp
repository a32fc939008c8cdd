/*
 * Turns a numeric error code of the FTP layer into the text an operator reads. InternetErrorText
 * tries its sources in a fixed order: the server's own reply for the extended error, then the
 * English table, then the Spanish one, and last a general sentence. The two tables are plain
 * switches that answer nullptr for a code they don't hold, and that null is what passes the search
 * on. Nothing here keeps state, so the result depends on the arguments alone.
 */
#include "ftp.h"

namespace {

// Size of the buffer the server's last reply has to fit in, terminator included.
constexpr qsizetype ResponseBufferSize = 256;

// Returns a string literal, which lives as long as the program, so callers neither copy nor free
// it. Code 12003 has no case here because its text depends on the server's reply;
// InternetErrorText deals with it before calling this.
const char* fixedText(int code)
{
    switch (code) {
    case 12001:
        return "No more handles could be generated at this time";
    case 12002:
        return "The request has timed out.";
    case 12004:
        return "An internal error has occurred.";
    case 12005:
        return "URL is invalid.";
    case 12006:
        return "URL scheme could not be recognized, or is not supported.";
    case 12007:
        return "Server name could not be resolved.";
    case 12008:
        return "Requested protocol could not be located.";
    case 12009:
        return "Request to InternetQueryOption or InternetSetOption specified an invalid option value.";
    case 12010:
        return "Length of an option supplied to InternetQueryOption or InternetSetOption is incorrect for the type "
               "of option specified.";
    case 12011:
        return "Request option can not be set, only queried. ";
    case 12012:
        return "Win32 Internet support is being shutdown or unloaded.";
    case 12013:
        return "Request to connect and login to an FTP server could not be completed because the supplied user "
               "name is incorrect.";
    case 12014:
        return "Request to connect and login to an FTP server could not be completed because the supplied password "
               "is incorrect. ";
    case 12015:
        return "Request to connect to and login to an FTP server failed.";
    case 12016:
        return "Requested operation is invalid. ";
    case 12017:
        return "Operation was canceled, usually because the handle on which the request was operating was closed "
               "before the operation completed.";
    case 12018:
        return "Type of handle supplied is incorrect for this operation.";
    case 12019:
        return "Requested operation can not be carried out because the handle supplied is not in the correct "
               "state.";
    case 12020:
        return "Request can not be made via a proxy.";
    case 12021:
        return "Required registry value could not be located. ";
    case 12022:
        return "Required registry value was located but is an incorrect type or has an invalid value.";
    case 12023:
        return "Direct network access cannot be made at this time. ";
    case 12024:
        return "Asynchronous request could not be made because a zero context value was supplied.";
    case 12025:
        return "Asynchronous request could not be made because a callback function has not been set.";
    case 12026:
        return "Required operation could not be completed because one or more requests are pending.";
    case 12027:
        return "Format of the request is invalid.";
    case 12028:
        return "Requested item could not be located.";
    case 12029:
        return "Attempt to connect to the server failed.";
    case 12030:
        return "Connection with the server has been terminated.";
    case 12031:
        return "Connection with the server has been reset.";
    case 12036:
        return "Request failed because the handle already exists.";
    default:
        return nullptr;
    }
}

// TLS failures have no text of the table above; the operator gets a plain Spanish one.
const char* tlsText(int code)
{
    // The codes here must stay disjoint from those of fixedText, which is asked first: a code
    // present in both would show its English text and never reach this one. The literals hold
    // accented letters, so they have to be decoded as UTF-8.
    switch (code) {
    case 12045:
        return "El certificado del servidor no es de confianza: no lo firma una autoridad conocida o no corresponde "
               "al nombre del servidor.";
    case 12157:
        return "No se pudo establecer la conexión cifrada (TLS) con el servidor.";
    case FtpError::TlsNotOffered:
        return "El servidor no ofrece conexión cifrada (TLS), y los ajustes de publicación la exigen.";
    case FtpError::SshHostKeyChanged:
        return "¡Atención! La clave del servidor SFTP no es la que este equipo tiene guardada: otro equipo "
               "podría estar haciéndose pasar por el servidor. No se ha conectado.";
    case FtpError::SshHostKeyRefused:
        return "No se ha aceptado la clave del servidor SFTP, que este equipo no conocía: no se ha conectado.";
    case FtpError::SshLoginDenied:
        return "El servidor SFTP no ha aceptado el usuario con esa contraseña ni con la clave SSH de este equipo.";
    case FtpError::SshFailure:
        return "Falló la sesión SSH con el servidor SFTP.";
    default:
        return nullptr;
    }
}

} // namespace

QString InternetErrorText(int lErrorCode, const std::optional<QByteArray>& lastResponse)
{
    if (lErrorCode == FtpError::ExtendedError) {
        // The size is counted in raw bytes, before decoding and before the cut at a NUL. A reply
        // of 255 bytes still leaves room for the terminator and is shown; one of 256 gets the
        // general sentence, even if an early NUL would have made it short. A reply that is present
        // but empty gives an empty text.
        if (lastResponse && lastResponse->size() < ResponseBufferSize) {
            return StripNull(QString::fromUtf8(*lastResponse));
        }
        return QStringLiteral("Extended error returned from server.");
    }
    // Latin-1 decoding is enough because this table is pure ASCII; a text with other characters
    // belongs in tlsText.
    if (const char* text = fixedText(lErrorCode)) {
        return QString::fromLatin1(text);
    }
    if (const char* text = tlsText(lErrorCode)) {
        return QString::fromUtf8(text);
    }
    // Codes such as FileNotFound (2) and ReadFault (30) end here too, since neither table lists
    // them.
    return QStringLiteral("Error details not available.");
}

QString StripNull(const QString& text)
{
    // indexOf gives -1 when there is no NUL. Position 0 is a real match and yields an empty text,
    // hence the test for a negative value and not for zero.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}
