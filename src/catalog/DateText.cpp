/*
 * Turns dates into text and back for one locale. Both directions build on the same widened short
 * format, so fromText reads what toText wrote at its first attempt. Text that fails there is tried
 * in the locale's own short form and last as ISO.
 */
#include "DateText.h"

namespace DateText {

QString format(const QLocale& locale)
{
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    QString widened;
    widened.reserve(shortFormat.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < shortFormat.size();) {
        const QChar c = shortFormat.at(i);
        // Quoted text in a format is literal, so a y inside it is copied as it is. A doubled quote
        // toggles twice and leaves the state unchanged.
        if (c == u'\'') {
            quoted = !quoted;
            widened.append(c);
            ++i;
        } else if (!quoted && c == u'y') {
            qsizetype run = 0;
            while (i + run < shortFormat.size() && shortFormat.at(i + run) == u'y') {
                ++run;
            }
            widened.append(QStringLiteral("yyyy"));
            i += run;
        } else {
            widened.append(c);
            ++i;
        }
    }
    return widened;
}

QString toText(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, format(locale));
}

std::optional<QDate> fromText(const QString& text, const QLocale& locale, int referenceYear)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    QDate date = locale.toDate(trimmed, format(locale));
    if (date.isValid()) {
        return date;
    }
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    date = locale.toDate(trimmed, shortFormat);
    if (date.isValid()) {
        // Qt reads a two-digit year into 1900..1999; move it to the century nearest the reference year.
        if (shortFormat.contains(QLatin1String("yy")) && !shortFormat.contains(QLatin1String("yyyy"))) {
            const int twoDigits = date.year() % 100;
            // With referenceYear 2024, "95" gives 2095, past 2044, so 1995; "30" gives 2030 and
            // stays. With 2090, "05" gives 2005, not after 2010, so 2105.
            int year = referenceYear - referenceYear % 100 + twoDigits;
            if (year > referenceYear + 20) {
                year -= 100;
            } else if (year <= referenceYear - 80) {
                year += 100;
            }
            date = date.addYears(year - date.year());
        }
        return date;
    }
    date = QDate::fromString(trimmed, Qt::ISODate);
    if (date.isValid()) {
        return date;
    }
    return std::nullopt;
}

} // namespace DateText
