/*
 * Wraps one ICU collator, opened in the constructor and closed in the destructor, behind
 * byte-string keys and a direct comparison. Both use that collator and so share its numeric
 * setting; when none could be opened, both fall back to comparing the plain characters.
 */
#include "SortCollator.h"

#include <algorithm>
#include <unicode/ucol.h>

namespace {

const UChar* chars(QStringView text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

int32_t length(QStringView text)
{
    return static_cast<int32_t>(std::min<qsizetype>(text.size(), INT32_MAX));
}

} // namespace

SortCollator::SortCollator(const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(locale.name().toLatin1().constData(), &status);
    if (U_FAILURE(status)) {
        // The root collation still orders accented letters with their base letter.
        status = U_ZERO_ERROR;
        // ICU calls return at once when handed a failed status, so without the reset this retry
        // would do nothing.
        m_collator = ucol_open("", &status);
    }
    if (m_collator != nullptr) {
        status = U_ZERO_ERROR;
        ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    }
}

SortCollator::~SortCollator()
{
    if (m_collator != nullptr) {
        ucol_close(m_collator);
    }
}

std::string SortCollator::key(QStringView text) const
{
    std::string out;
    key(text, out);
    return out;
}

void SortCollator::key(QStringView text, std::string& out) const
{
    if (m_collator == nullptr) {
        const QByteArray utf8 = text.toUtf8();
        out.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        return;
    }
    // Offers ICU all the memory out already owns, so a reused string need not allocate for keys
    // that fit.
    out.resize(std::max<std::size_t>(out.capacity(), 32));
    const auto room = static_cast<int32_t>(out.size());
    int32_t size = ucol_getSortKey(m_collator, chars(text), length(text), reinterpret_cast<uint8_t*>(out.data()), room);
    // ICU returns the full key size even when the key did not fit: a 50-byte key with room for 32
    // gives 50 and is made again.
    if (size > room) {
        out.resize(static_cast<std::size_t>(size));
        size = ucol_getSortKey(m_collator, chars(text), length(text), reinterpret_cast<uint8_t*>(out.data()), size);
    }
    // The size counts the terminating zero, which no comparison needs.
    out.resize(static_cast<std::size_t>(std::max(size - 1, 0)));
}

int SortCollator::compare(QStringView a, QStringView b) const
{
    if (m_collator == nullptr) {
        return a.compare(b);
    }
    return ucol_strcoll(m_collator, chars(a), length(a), chars(b), length(b));
}
