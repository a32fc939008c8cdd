#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

// The "Fecha" field's text: the operator's locale short date form, always with a four-digit year so that it
// reads back to the same date.
namespace DateText {

// The locale's short date format with its year widened to four digits ("M/d/yy" gives "M/d/yyyy").
QString format(const QLocale& locale);
// The date in format(locale).
QString toText(const QDate& date, const QLocale& locale);
// Reads format(locale), the locale's own short form (a two-digit year is taken within 80 years before and 20
// years after referenceYear) or an ISO date (yyyy-MM-dd). Surrounding blanks are ignored. Nullopt when the
// text is none of these.
std::optional<QDate>
fromText(const QString& text, const QLocale& locale, int referenceYear = QDate::currentDate().year());

} // namespace DateText
