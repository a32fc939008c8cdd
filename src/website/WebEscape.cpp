#include "WebEscape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace WebEscape {

QString html(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            out += c;
            break;
        default:
            // Controls, and the non-characters U+FFFE/U+FFFF, are not allowed in a document.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() >= 0xfffe) {
                break;
            }
            out += c;
        }
    }
    return out;
}

QString urlComponent(QStringView text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text.toString()));
}

QString publicAddress(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    for (const QChar c : trimmed) {
        if (c.isSpace() || c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'\\' || c.unicode() < 0x20) {
            return QString();
        }
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        return QString();
    }
    QString address = url.toString(QUrl::FullyEncoded);
    if (!address.endsWith(u'/')) {
        address += u'/';
    }
    return address;
}

QString scriptJson(const QJsonValue& value)
{
    QByteArray json;
    if (value.isObject()) {
        json = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        json = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // A lone value: wrapped in an array to serialise it, then unwrapped.
        json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        json = json.mid(1, json.size() - 2);
    }
    QString text = QString::fromUtf8(json);
    QString out;
    out.reserve(text.size() + 16);
    // These characters only ever occur inside JSON strings, where the \u form means the same.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'<':
            out += QLatin1String("\\u003c");
            break;
        case u'>':
            out += QLatin1String("\\u003e");
            break;
        case u'&':
            out += QLatin1String("\\u0026");
            break;
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString telephone(QStringView text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        } else if (c == u'+' && digits.isEmpty()) {
            digits += c;
        }
    }
    if (digits == QLatin1String("+")) {
        return QString();
    }
    return digits;
}

} // namespace WebEscape
