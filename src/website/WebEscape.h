#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// Every text that reaches the site from the catalog or the dealer's data goes through one of these, chosen by the
// place it lands in. Keeping them together makes the rule easy to check: nothing reaches a page unescaped.
namespace WebEscape {

// Text between tags: & < > become entities; quotes too, so the same text is also safe in an attribute.
// Control characters other than tab and line breaks are dropped (they are not allowed in HTML or XML).
QString html(QStringView text);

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

} // namespace WebEscape
