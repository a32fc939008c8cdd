#include "SearchFold.h"

#include <array>

namespace SearchFold {

namespace {

// Folded form of one character: its first decomposed character in lower case; 0 for a combining mark, which is
// dropped.
char16_t foldSlow(char16_t c)
{
    const QChar ch(c);
    if (ch.isMark()) {
        return 0;
    }
    const QString decomposed = ch.decomposition();
    const QChar base = decomposed.isEmpty() || decomposed.at(0).isMark() ? ch : decomposed.at(0);
    return base.toCaseFolded().unicode();
}

// The Latin letters of Western catalogs fold through a table: the filter folds every record's texts.
constexpr char16_t kTableEnd = 0x0250;

const std::array<char16_t, kTableEnd>& latinTable()
{
    static const std::array<char16_t, kTableEnd> table = [] {
        std::array<char16_t, kTableEnd> t{};
        for (char16_t c = 0; c < kTableEnd; ++c) {
            t[c] = foldSlow(c);
        }
        return t;
    }();
    return table;
}

} // namespace

void appendFolded(QString& out, QStringView text)
{
    const std::array<char16_t, kTableEnd>& table = latinTable();
    // Written in place: appending character by character costs more than the folding itself.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data()) + start;
    char16_t* to = begin;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        char16_t folded;
        if (c < 0x80) {
            folded = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
        } else if (c < kTableEnd) {
            folded = table[c];
        } else if (ch.isSurrogate()) {
            folded = c;
        } else {
            folded = foldSlow(c);
        }
        if (folded != 0) {
            *to++ = folded;
        }
    }
    out.truncate(start + (to - begin));
}

QString fold(QStringView text)
{
    QString out;
    out.reserve(text.size());
    appendFolded(out, text);
    return out;
}

QStringList words(QStringView typed)
{
    QStringList result;
    const QString folded = fold(typed);
    qsizetype start = -1;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool blank = i == folded.size() || folded.at(i).isSpace();
        if (blank && start >= 0) {
            result.append(folded.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return result;
}

} // namespace SearchFold
