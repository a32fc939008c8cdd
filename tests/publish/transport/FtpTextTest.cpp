/*
 * Checks how WinINet error codes become readable text and how NUL-padded strings are cut. A table
 * pairs codes with fixed texts and is run twice per row, with and without a server reply, to show
 * that the reply leaves those texts alone. Code 12003 is tested apart because its text depends on
 * the reply, its length and its first NUL. The StripNull test stands alone and shares nothing with
 * the error text cases.
 */
#include "transport/ftp.h"

#include <gtest/gtest.h>

namespace {

struct CodeText
{
    int code;
    // Compared character for character, so the trailing space in rows such as 12011 and 12014 is
    // part of the expected text. The tests decode this as Latin-1, so a row must not hold
    // characters stored as several bytes.
    const char* text;
};

// clang-format off
const CodeText FixedTexts[] = {
    {12001, "No more handles could be generated at this time"},
    {12002, "The request has timed out."},
    {12004, "An internal error has occurred."},
    {12005, "URL is invalid."},
    {12006, "URL scheme could not be recognized, or is not supported."},
    {12007, "Server name could not be resolved."},
    {12008, "Requested protocol could not be located."},
    {12009, "Request to InternetQueryOption or InternetSetOption specified an invalid option value."},
    {12010, "Length of an option supplied to InternetQueryOption or InternetSetOption is incorrect for the type of option specified."},
    {12011, "Request option can not be set, only queried. "},
    {12012, "Win32 Internet support is being shutdown or unloaded."},
    {12013, "Request to connect and login to an FTP server could not be completed because the supplied user name is incorrect."},
    {12014, "Request to connect and login to an FTP server could not be completed because the supplied password is incorrect. "},
    {12015, "Request to connect to and login to an FTP server failed."},
    {12016, "Requested operation is invalid. "},
    {12017, "Operation was canceled, usually because the handle on which the request was operating was closed before the operation completed."},
    {12018, "Type of handle supplied is incorrect for this operation."},
    {12019, "Requested operation can not be carried out because the handle supplied is not in the correct state."},
    {12020, "Request can not be made via a proxy."},
    {12021, "Required registry value could not be located. "},
    {12022, "Required registry value was located but is an incorrect type or has an invalid value."},
    {12023, "Direct network access cannot be made at this time. "},
    {12024, "Asynchronous request could not be made because a zero context value was supplied."},
    {12025, "Asynchronous request could not be made because a callback function has not been set."},
    {12026, "Required operation could not be completed because one or more requests are pending."},
    {12027, "Format of the request is invalid."},
    {12028, "Requested item could not be located."},
    {12029, "Attempt to connect to the server failed."},
    {12030, "Connection with the server has been terminated."},
    {12031, "Connection with the server has been reset."},
    {12036, "Request failed because the handle already exists."},
    // Codes without a text of their own.
    {0, "Error details not available."},
    {2, "Error details not available."},
    {12000, "Error details not available."},
    {12032, "Error details not available."},
    {12035, "Error details not available."},
    {12037, "Error details not available."},
    {12044, "Error details not available."},
    {12158, "Error details not available."},
    {-1, "Error details not available."},
};
// clang-format on

TEST(InternetErrorText, GivesTheTextOfEveryCode)
{
    for (const CodeText& c : FixedTexts) {
        // A failing row reports the same source line as every other row, so the trace is what
        // names the code.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(InternetErrorText(c.code), QString::fromLatin1(c.text));
        // A server reply only matters for 12003.
        EXPECT_EQ(InternetErrorText(c.code, QByteArray("530 nope")), QString::fromLatin1(c.text));
    }
}

TEST(InternetErrorText, TlsFailuresHaveTextsOfTheirOwn)
{
    EXPECT_EQ(InternetErrorText(12045),
              QStringLiteral("El certificado del servidor no es de confianza: no lo firma una autoridad conocida o no "
                             "corresponde al nombre del servidor."));
    // This text holds an accented letter, so it is compared as a QStringLiteral; the Latin-1
    // decoding used for the table would garble it.
    EXPECT_EQ(InternetErrorText(12157),
              QStringLiteral("No se pudo establecer la conexión cifrada (TLS) con el servidor."));
}

TEST(InternetErrorText, ExtendedErrorIsTheServersReplyWhenItFits)
{
    // Expected both when there is no reply and when the reply is too long.
    const QString fallback = QStringLiteral("Extended error returned from server.");
    struct Case
    {
        const char* name;
        std::optional<QByteArray> reply;
        QString expected;
    };
    // The limit is 256 bytes including the terminator: 255 bytes plus one NUL fit, while 256 plus
    // one make 257 and give the fallback, not a shortened reply. The NUL row passes its length, 10
    // + 1 + 4 = 15, because QByteArray would otherwise stop at the NUL itself and the case would
    // test nothing.
    const Case cases[] = {
        {"reply line",
         QByteArray("530 Usuario o clave no validos."),
         QStringLiteral("530 Usuario o clave no validos.")},
        {"multi-line reply", QByteArray("530-Bad login\n530 Bye"), QStringLiteral("530-Bad login\n530 Bye")},
        {"cut at the first NUL", QByteArray("550 Denied\0junk", 15), QStringLiteral("550 Denied")},
        {"UTF-8 reply", QByteArray("550 Contraseña"), QStringLiteral("550 Contraseña")},
        {"255 bytes fit with the terminator", QByteArray(255, 'x'), QString(255, u'x')},
        {"256 bytes do not fit", QByteArray(256, 'x'), fallback},
        {"no reply", std::nullopt, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InternetErrorText(12003, c.reply), c.expected);
    }
}

TEST(StripNull, CutsAtTheFirstNul)
{
    QString field = QStringLiteral("a.jpg");
    // These are real characters that count towards the size: 5 for the name plus 255 make the 260
    // asserted below.
    field += QString(255, QChar(u'\0'));
    ASSERT_EQ(field.size(), 260);
    EXPECT_EQ(StripNull(field), QStringLiteral("a.jpg"));

    EXPECT_EQ(StripNull(QStringLiteral("sin nulos")), QStringLiteral("sin nulos"));
    EXPECT_EQ(StripNull(QString()), QString());
    // Nothing precedes the first NUL, so the result is empty. QString compares null and empty
    // strings as equal, so this does not tell which one comes back.
    EXPECT_EQ(StripNull(QString(3, QChar(u'\0'))), QString());
    // The text after the first NUL is dropped too; trimming only the trailing NUL would leave
    // three characters here. In the next check the literal is split because "\x01b" would be read
    // as one longer hex escape.
    EXPECT_EQ(StripNull(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") + QChar(u'\0')), QStringLiteral("a"));
    // Only code 0 ends the text; other control characters stay.
    EXPECT_EQ(StripNull(QStringLiteral("a\x01"
                                       "b")),
              QStringLiteral("a\x01"
                             "b"));
}

} // namespace
