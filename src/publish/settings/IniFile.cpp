/*
 * Holds a file as a list of lines, with the group and key found for each, and edits single lines
 * in place, so comments, blank lines and their order survive a load and save. parse() fills the
 * list and text() joins it again; value() and setValue() look lines up with find() and decode or
 * encode the part after "=". A leading byte order mark is dropped, and "\r\n" becomes "\n".
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

// True for values that decodeValue() would not give back from plain text: it trims the ends and
// strips surrounding quotes, and a line break would split the entry in two. A backslash alone
// needs no quotes, since escapes count only between them: C:\new is written as it is.
bool needsQuotes(const QString& value)
{
    if (value.isEmpty()) {
        return false;
    }
    if (value.front().isSpace() || value.back().isSpace() || value.front() == u'"') {
        return true;
    }
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IniFile::load(const QString& path)
{
    m_lines.clear();
    QFile file(path);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    parse(file.readAll());
    return true;
}

void IniFile::parse(const QByteArray& text)
{
    m_lines.clear();
    QString content = QString::fromUtf8(text);
    // Left in place, the mark would keep a "[" at the start of the first line from being seen as a
    // header.
    if (content.startsWith(QChar(0xfeff))) {
        content.remove(0, 1);
    }
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString group;
    const QStringList lines = content.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& raw = lines[i];
        // split() turns "a=1\n" into "a=1" and "". Keeping the empty piece would add a blank line
        // with each load and save, since text() ends every line with a newline.
        if (i == lines.size() - 1 && raw.isEmpty()) {
            break; // the newline ending the last line
        }
        const QString trimmed = raw.trimmed();
        Line line{group, QString(), raw};
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            group = trimmed.mid(1, trimmed.size() - 2).trimmed();
            line.group = group;
        } else if (!trimmed.isEmpty() && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#')) {
            const qsizetype equals = trimmed.indexOf(u'=');
            // A line without "=", or with nothing before it, gets no key: it stays in the file but
            // is not an entry.
            if (equals > 0) {
                line.key = trimmed.left(equals).trimmed();
            }
        }
        m_lines.append(line);
    }
}

QByteArray IniFile::text() const
{
    QByteArray out;
    for (const Line& line : m_lines) {
        out += line.raw.toUtf8();
        out += '\n';
    }
    return out;
}

bool IniFile::save(const QString& path, QFileDevice::Permissions permissions) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Narrowed before anything is written, since the file may hold a password.
    if (!file.setPermissions(permissions)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = text();
    // A short write must not reach commit(), which would put a cut-off file in place of the old
    // one.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Compares exactly, case included, and gives the first match, so with a repeated key value() and
// setValue() work on the same line.
qsizetype IniFile::find(const QString& group, const QString& key) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].group == group && m_lines[i].key == key) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString& group, const QString& key) const
{
    const qsizetype i = find(group, key);
    if (i < 0) {
        return std::nullopt;
    }
    // The first "=" of the raw line is also where parse() ended the key, so "a=b=c" gives "b=c".
    const QString& raw = m_lines[i].raw;
    return decodeValue(raw.mid(raw.indexOf(u'=') + 1));
}

bool IniFile::boolValue(const QString& group, const QString& key, bool fallback) const
{
    const QString text = value(group, key).value_or(QString()).trimmed().toLower();
    if (text.isEmpty()) {
        return fallback;
    }
    return !(text == u"no" || text == u"false" || text == u"0" || text == u"off");
}

void IniFile::setValue(const QString& group, const QString& key, const QString& value)
{
    const QString raw = key + u'=' + encodeValue(value);
    const qsizetype i = find(group, key);
    if (i >= 0) {
        // The whole line is replaced, spacing included: "ruta = /a" becomes "ruta=/b".
        m_lines[i].raw = raw;
        return;
    }
    // After the group's last entry, or a new group at the end.
    qsizetype last = -1;
    for (qsizetype j = 0; j < m_lines.size(); ++j) {
        // The header counts too, so a group without entries takes the new key right below it. With
        // "[ftp]", "servidor=a", a comment and a blank line, last is 1 and the key goes in at 2,
        // above the comment.
        if (m_lines[j].group == group && (!m_lines[j].key.isEmpty() || m_lines[j].raw.trimmed().startsWith(u'['))) {
            last = j;
        }
    }
    if (last < 0) {
        // A blank line sets the new group apart, unless the list is empty or already ends in one.
        if (!m_lines.isEmpty() && !m_lines.back().raw.trimmed().isEmpty()) {
            m_lines.append({m_lines.back().group, QString(), QString()});
        }
        m_lines.append({group, QString(), u'[' + group + u']'});
        last = m_lines.size() - 1;
    }
    m_lines.insert(last + 1, {group, key, raw});
}

void IniFile::setBoolValue(const QString& group, const QString& key, bool value)
{
    setValue(group, key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void IniFile::remove(const QString& group, const QString& key)
{
    const qsizetype i = find(group, key);
    if (i >= 0) {
        m_lines.removeAt(i);
    }
}

QString IniFile::encodeValue(const QString& value)
{
    if (!needsQuotes(value)) {
        return value;
    }
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        // Control characters without an escape of their own go in unchanged, and decodeValue()
        // copies them back.
        default:
            out += c;
        }
    }
    return out + u'"';
}

QString IniFile::decodeValue(const QString& text)
{
    const QString value = text.trimmed();
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"')) {
        return value;
    }
    QString out;
    for (qsizetype i = 1; i < value.size() - 1; ++i) {
        const QChar c = value[i];
        // A backslash right before the closing quote has nothing to escape and stays. "C:\dir\"
        // reads as C:\dir\, where the unknown \d keeps its backslash through the default case.
        if (c != u'\\' || i + 1 >= value.size() - 1) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'"':
        case u'\\':
            out += next;
            break;
        default:
            out += c;
            out += next;
        }
    }
    return out;
}
