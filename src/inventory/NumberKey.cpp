/*
 * Turns a free-form amount into an integer sort key in two passes: one finds where the whole part
 * ends, the other gathers its digits.
 */
#include "NumberKey.h"

namespace NumberKey {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<qint64> fromText(QStringView text)
{
    // A comma, one or two digits and nothing but blanks or letters after them: cents.
    qsizetype end = text.size();
    const qsizetype comma = text.lastIndexOf(u',');
    if (comma >= 0) {
        qsizetype digits = 0;
        qsizetype i = comma + 1;
        while (i < text.size() && isDigit(text.at(i))) {
            ++digits;
            ++i;
        }
        bool trailingDigit = false;
        for (; i < text.size(); ++i) {
            trailingDigit = trailingDigit || isDigit(text.at(i));
        }
        // With three digits after it the comma is skipped like any separator: "1,500" gives 1500,
        // while "12,5 km" gives 12.
        if ((digits == 1 || digits == 2) && !trailingDigit) {
            end = comma;
        }
    }

    constexpr qint64 kLargest = 999'999'999'999'999'999;
    qint64 value = 0;
    bool any = false;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (!isDigit(c)) {
            continue;
        }
        any = true;
        // Tested before multiplying, so value cannot overflow: a 17-digit value still takes
        // another digit, an 18-digit one jumps to kLargest and stays there.
        if (value > (kLargest - 9) / 10) {
            value = kLargest;
        } else {
            value = value * 10 + (c.unicode() - u'0');
        }
    }
    if (!any) {
        return std::nullopt;
    }
    return value;
}

} // namespace NumberKey
