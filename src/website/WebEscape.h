#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <string_view>
#include <vector>

// Every text that reaches the site from the catalog or the dealer's data goes through one of these, chosen by the
// place it lands in. Keeping them together makes the rule easy to check: nothing reaches a page unescaped.
namespace WebEscape {

// Text between tags: & < > become entities; quotes too, so the same text is also safe in an attribute.
// Control characters other than tab and line breaks are dropped (they are not allowed in HTML or XML).
QString html(QStringView text);
// The same, appended as UTF-8 to out (the bytes of a page), without a QString in between.
void appendHtml(QByteArray& out, QStringView text);
// The text as UTF-8, as QString::toUtf8 writes it, appended to out.
void appendUtf8(QByteArray& out, QStringView text);

// One path segment or query value of a URL: everything but unreserved ASCII (letters, digits, - . _ ~) is
// percent-encoded from UTF-8, so "/", "?", "#", "..", blanks and quotes cannot change what the URL points at.
QString urlComponent(QStringView text);

// A web address typed by the dealer (the site's public address): kept only when it is an absolute http or https
// address without blanks or quotes, returned with a trailing "/"; empty otherwise.
QString publicAddress(QStringView text);

// A JSON value as text that can sit inside <script>…</script>: "<", ">", "&" and the line separators U+2028 and
// U+2029 are written as \u escapes, so no text can close the script or start a comment.
QString scriptJson(const QJsonValue& value);

// A telephone number for a tel: link: its digits, with a leading "+" kept; empty when it has no digit.
QString telephone(QStringView text);


// A JSON object for a <script>, written straight to UTF-8: the same bytes as scriptJson() gives for the
// QJsonObject with the same members (keys in order, numbers and escapes as Qt writes them), without building
// one. Keys are ASCII; a key set twice keeps the later value.
class ScriptJsonObject
{
public:
    ScriptJsonObject& insert(QLatin1StringView key, QStringView text);
    ScriptJsonObject& insert(QLatin1StringView key, double number);
    ScriptJsonObject& insert(QLatin1StringView key, int number) { return insert(key, double(number)); }
    ScriptJsonObject& insertNull(QLatin1StringView key);
    ScriptJsonObject& insert(QLatin1StringView key, const ScriptJsonObject& object);
    // An array of texts.
    ScriptJsonObject& insert(QLatin1StringView key, const QStringList& texts);

    // Appends the object to out.
    void writeTo(QByteArray& out) const;
    QByteArray bytes() const;

    // A JSON string, with its quotes, as the object writes it.
    static void appendString(QByteArray& out, QStringView text);
    static void appendNumber(QByteArray& out, double number);

    // The text of a member's value (its string, number or nested object), kept without a heap allocation up to
    // a typical object's size.
    using Buffer = QVarLengthArray<char, 1024>;

private:
    Buffer& start(QLatin1StringView key);
    template <typename Bytes>
    void write(Bytes& out) const;
    ScriptJsonObject& finishMember();

    struct Member
    {
        std::string_view key;
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    QVarLengthArray<Member, 16> m_members;
    // The members' values, one after another.
    Buffer m_values;
};

} // namespace WebEscape
