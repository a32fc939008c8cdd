/*
 * Escapes text for the place it lands in: HTML, URLs, tel: links and JSON inside a script. html(),
 * urlComponent(), scriptJson() and telephone() build a new QString, while the append functions
 * write UTF-8 straight into a growing byte array. Those follow one pattern: makeRoom() grows the
 * array to the worst case, a cursor writes without bounds checks, and finish() cuts the array back
 * to what was written. ScriptJsonObject gathers its members' values as finished JSON text in one
 * buffer and puts them in key order when it is written out.
 */
#include "WebEscape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>

namespace WebEscape {

// Works unit by unit; the two halves of a surrogate pair lie below U+FFFE, so they pass through
// the default case unchanged.
QString html(QStringView text)
{
    QString out;
    // A guess rather than a limit: one eighth extra covers a few entities, and the string still
    // grows when there are more.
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

// Encodes the UTF-8 bytes, not the UTF-16 units: "é" is the bytes C3 A9 and becomes "%C3%A9".
QString urlComponent(QStringView text)
{
    QByteArray utf8;
    appendUtf8(utf8, text);
    QString out;
    // The worst case is three characters for each byte, "%" and two digits.
    out.reserve(utf8.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (const char byte : std::as_const(utf8)) {
        // Plain char may be signed; without this cast a byte above 0x7F could turn negative and
        // index outside hex.
        const uchar c = uchar(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xf]);
        }
    }
    return out;
}

QString publicAddress(QStringView text)
{
    // Blanks around the address are forgiven, blanks inside it are refused by the loop below.
    const QString trimmed = text.trimmed().toString();
    for (const QChar c : trimmed) {
        if (c.isSpace() || c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'\\' || c.unicode() < 0x20) {
            return QString();
        }
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    // QUrl gives the scheme in lower case, so "HTTP" passes too. A query or fragment is refused
    // because the slash added below would land in it and not in the path.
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

// A "+" counts only while nothing has been collected, so "+34 (0) 91+2" gives "+340912". Digits of
// other scripts are dropped like any other character.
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

namespace {

// A character outside ASCII, from p, as UTF-8 into cursor; a surrogate pair is taken whole (p moves past its
// second half). A lone surrogate is written as QString::toUtf8 writes it.
char* putUtf8(char* cursor, const char16_t*& p, const char16_t* end)
{
    const char16_t u = *p;
    if (u < 0x800) {
        *cursor++ = char(0xc0 | (u >> 6));
        *cursor++ = char(0x80 | (u & 0x3f));
    } else if (!QChar::isSurrogate(u)) {
        *cursor++ = char(0xe0 | (u >> 12));
        *cursor++ = char(0x80 | ((u >> 6) & 0x3f));
        *cursor++ = char(0x80 | (u & 0x3f));
    } else if (QChar::isHighSurrogate(u) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
        // U+1F600 arrives as D83D DE00 and leaves as the four bytes F0 9F 98 80.
        const char32_t code = QChar::surrogateToUcs4(u, p[1]);
        *cursor++ = char(0xf0 | (code >> 18));
        *cursor++ = char(0x80 | ((code >> 12) & 0x3f));
        *cursor++ = char(0x80 | ((code >> 6) & 0x3f));
        *cursor++ = char(0x80 | (code & 0x3f));
        // The caller's loop steps over one unit itself; this step passes the low half, which would
        // otherwise be read again as a lone surrogate.
        ++p;
    } else {
        const QByteArray lone = QStringView(p, 1).toUtf8();
        for (const char byte : lone) {
            *cursor++ = byte;
        }
    }
    return cursor;
}

// Room for the worst case of n UTF-16 units written with entities of up to width bytes each; returns where
// writing starts. The caller cuts the array back with finish().
// Sizes out to size, its capacity growing by doubling so that many appends stay linear.
template <typename Bytes>
void resizeGrowing(Bytes& out, qsizetype size)
{
    // With a capacity of 100, a size of 101 reserves 200, while a size of 500 reserves 500.
    if (size > out.capacity()) {
        out.reserve(std::max(size, 2 * out.capacity()));
    }
    out.resize(size);
}

// The cursor stays valid only until out grows again, so nothing else may be appended to out before
// finish(). A width too small for the caller's longest output would let the cursor run past the
// end.
template <typename Bytes>
char* makeRoom(Bytes& out, qsizetype n, qsizetype width)
{
    const qsizetype start = out.size();
    resizeGrowing(out, start + n * width);
    return out.data() + start;
}

// The cursor must point into out's current storage; the unused tail of the worst case is dropped
// here.
template <typename Bytes>
void finish(Bytes& out, const char* cursor)
{
    out.resize(cursor - out.data());
}

// The bytes must not lie inside out itself: growing may move the storage before they are copied.
template <typename Bytes>
void appendBytes(Bytes& out, const char* bytes, qsizetype size)
{
    const qsizetype start = out.size();
    resizeGrowing(out, start + size);
    std::memcpy(out.data() + start, bytes, std::size_t(size));
}

char* putLiteral(char* cursor, const char* text, std::size_t length)
{
    std::memcpy(cursor, text, length);
    return cursor + length;
}

const char kHex[] = "0123456789abcdef";

// Writes six bytes: "<" is 0x003c, so the digits are 0, 0, 3 and c.
char* putUnicodeEscape(char* cursor, char16_t u)
{
    *cursor++ = '\\';
    *cursor++ = 'u';
    *cursor++ = kHex[(u >> 12) & 0xf];
    *cursor++ = kHex[(u >> 8) & 0xf];
    *cursor++ = kHex[(u >> 4) & 0xf];
    *cursor++ = kHex[u & 0xf];
    return cursor;
}

} // namespace

namespace WebEscape {

void appendUtf8(QByteArray& out, QStringView text)
{
    // Three bytes per unit are enough: a single unit needs three at most, and a surrogate pair
    // needs four for its two units.
    char* cursor = makeRoom(out, text.size(), 3);
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    for (; p < end; ++p) {
        if (*p < 0x80) {
            *cursor++ = char(*p);
        } else {
            cursor = putUtf8(cursor, p, end);
        }
    }
    finish(out, cursor);
}

void appendHtml(QByteArray& out, QStringView text)
{
    // The longest output for one unit is "&quot;", six bytes.
    char* cursor = makeRoom(out, text.size(), 6);
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    for (; p < end; ++p) {
        const char16_t u = *p;
        switch (u) {
        case u'&':
            cursor = putLiteral(cursor, "&amp;", 5);
            break;
        case u'<':
            cursor = putLiteral(cursor, "&lt;", 4);
            break;
        case u'>':
            cursor = putLiteral(cursor, "&gt;", 4);
            break;
        case u'"':
            cursor = putLiteral(cursor, "&quot;", 6);
            break;
        case u'\'':
            cursor = putLiteral(cursor, "&#39;", 5);
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            *cursor++ = char(u);
            break;
        default:
            // As html(): controls and the non-characters U+FFFE/U+FFFF are dropped.
            if (u < 0x20 || u == 0x7f || u >= 0xfffe) {
                break;
            }
            if (u < 0x80) {
                *cursor++ = char(u);
            } else {
                // This may move p onto the second half of a pair, which is why p is passed by
                // reference.
                cursor = putUtf8(cursor, p, end);
            }
        }
    }
    finish(out, cursor);
}

template <typename Bytes>
void appendJsonString(Bytes& out, QStringView text)
{
    char* cursor = makeRoom(out, text.size() + 2, 6);
    *cursor++ = '"';
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    for (; p < end; ++p) {
        const char16_t u = *p;
        switch (u) {
        case u'"':
            cursor = putLiteral(cursor, "\\\"", 2);
            break;
        case u'\\':
            cursor = putLiteral(cursor, "\\\\", 2);
            break;
        case u'\b':
            cursor = putLiteral(cursor, "\\b", 2);
            break;
        case u'\f':
            cursor = putLiteral(cursor, "\\f", 2);
            break;
        case u'\n':
            cursor = putLiteral(cursor, "\\n", 2);
            break;
        case u'\r':
            cursor = putLiteral(cursor, "\\r", 2);
            break;
        case u'\t':
            cursor = putLiteral(cursor, "\\t", 2);
            break;
        // What scriptJson() changes after the JSON writer: nothing can close the script or start a comment.
        case u'<':
        case u'>':
        case u'&':
        case 0x2028:
        case 0x2029:
            cursor = putUnicodeEscape(cursor, u);
            break;
        default:
            // The control characters without a short form of their own end up here.
            if (u < 0x20) {
                cursor = putUnicodeEscape(cursor, u);
            } else if (u < 0x80) {
                *cursor++ = char(u);
            } else if (QChar::isSurrogate(u) &&
                       !(QChar::isHighSurrogate(u) && p + 1 < end && QChar::isLowSurrogate(p[1]))) {
                // JSON writes a lone half of a pair as an escape.
                cursor = putUnicodeEscape(cursor, u);
            } else {
                cursor = putUtf8(cursor, p, end);
            }
        }
    }
    *cursor++ = '"';
    finish(out, cursor);
}

template <typename Bytes>
void appendJsonNumber(Bytes& out, double number)
{
    // Whole numbers a double holds exactly are written as integers; anything else as Qt's JSON writer does.
    constexpr double kExact = 9007199254740992.0; // 2^53
    // NaN fails the first test and infinity the second, so both go to Qt's writer. Negative zero
    // goes there too, as the integer conversion would lose its sign. The bound also keeps the
    // conversion to qint64 within range.
    if (number == std::trunc(number) && std::abs(number) < kExact && !(number == 0 && std::signbit(number))) {
        // Below 2^53 there are at most 16 digits and a sign, so the conversion cannot run out of
        // room.
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, qint64(number));
        appendBytes(out, digits, end - digits);
        return;
    }
    // The array is there because a document cannot hold a bare number: "[1.5]" is 5 bytes, of
    // which the 3 after the bracket are kept.
    const QByteArray json = QJsonDocument(QJsonArray{number}).toJson(QJsonDocument::Compact);
    appendBytes(out, json.constData() + 1, json.size() - 2);
}

void ScriptJsonObject::appendString(QByteArray& out, QStringView text)
{
    appendJsonString(out, text);
}

void ScriptJsonObject::appendNumber(QByteArray& out, double number)
{
    appendJsonNumber(out, number);
}

// Opens a member and returns the buffer its value must be appended to; finishMember() has to
// follow before another start(). The key is kept as a view, not copied, so its characters must
// outlive this object.
ScriptJsonObject::Buffer& ScriptJsonObject::start(QLatin1StringView key)
{
    const std::string_view name(key.data(), std::size_t(key.size()));
    for (Member& member : m_members) {
        if (member.key == name) {
            // The old value's bytes stay in m_values, as removing them would shift the offsets of
            // later members; write() skips a negative size.
            member.size = -1; // replaced by the member added now
        }
    }
    m_members.push_back(Member{name, m_values.size(), 0});
    return m_values;
}

// The size is what was appended since start(): with an offset of 4 and 8 bytes now in the buffer,
// it is 4.
ScriptJsonObject& ScriptJsonObject::finishMember()
{
    m_members.back().size = m_values.size() - m_members.back().offset;
    return *this;
}

ScriptJsonObject& ScriptJsonObject::insert(QLatin1StringView key, QStringView text)
{
    appendJsonString(start(key), text);
    return finishMember();
}

ScriptJsonObject& ScriptJsonObject::insert(QLatin1StringView key, double number)
{
    appendJsonNumber(start(key), number);
    return finishMember();
}

ScriptJsonObject& ScriptJsonObject::insertNull(QLatin1StringView key)
{
    appendBytes(start(key), "null", 4);
    return finishMember();
}

// The nested object is stored as text at once, so later changes to it do not show here.
ScriptJsonObject& ScriptJsonObject::insert(QLatin1StringView key, const ScriptJsonObject& object)
{
    object.write(start(key));
    return finishMember();
}

// An empty list gives "[]".
ScriptJsonObject& ScriptJsonObject::insert(QLatin1StringView key, const QStringList& texts)
{
    Buffer& out = start(key);
    out.append('[');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i != 0) {
            out.append(',');
        }
        appendJsonString(out, texts[i]);
    }
    out.append(']');
    return finishMember();
}

// Inserting b as 1, a as 2 and then b as 3 writes {"a":2,"b":3}.
template <typename Bytes>
void ScriptJsonObject::write(Bytes& out) const
{
    // QJsonObject keeps its keys in order; so does its text.
    QVarLengthArray<const Member*, 16> members;
    for (const Member& member : m_members) {
        if (member.size >= 0) {
            members.push_back(&member);
        }
    }
    // Replaced members are already left out, so no two keys are equal and the order is fully
    // determined.
    std::sort(members.begin(), members.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
    appendBytes(out, "{", 1);
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i != 0) {
            appendBytes(out, ",", 1);
        }
        appendBytes(out, "\"", 1);
        // Keys are written as they are, without escaping, so a key must not hold a quote, a
        // backslash or a control character.
        appendBytes(out, members[i]->key.data(), qsizetype(members[i]->key.size()));
        appendBytes(out, "\":", 2);
        appendBytes(out, m_values.constData() + members[i]->offset, members[i]->size);
    }
    appendBytes(out, "}", 1);
}

void ScriptJsonObject::writeTo(QByteArray& out) const
{
    write(out);
}

// Built in a local buffer first, so an object of usual size costs one heap allocation, for the
// result.
QByteArray ScriptJsonObject::bytes() const
{
    Buffer out;
    write(out);
    return QByteArray(out.constData(), out.size());
}

} // namespace WebEscape
