#pragma once

#include "ExportResult.h"
#include "VehicleRecord.h"

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QString>

#include <vector>

// The catalog as a spreadsheet file: a header row with the element names, then one row per record with its sixteen
// fields in the catalog's field order. UTF-8 with a byte-order mark, rows ended by CR LF, fields quoted as RFC 4180
// asks (quotes doubled, line breaks kept inside the quotes). A Null field is an empty cell.
namespace CsvExport {

// ';' where the locale writes decimals with a comma (a spreadsheet there takes ',' as part of a number), ','
// elsewhere.
QChar separatorFor(const QLocale& locale);

// One cell as written: a text a spreadsheet would run as a formula (starting with '=', '+', '-', '@', a tab or a
// carriage return) gets a leading apostrophe; then the cell is quoted when it holds the separator, a quote or a
// line break, or when it starts or ends with a space.
QString cell(const QString& text, QChar separator);

// The whole file's bytes.
QByteArray document(const std::vector<VehicleRecord>& records, QChar separator);

// Writes the file all at once: until it is complete an existing file of that name stays as it was, and a failure
// leaves no partial file. The error names the file.
ExportResult write(const QString& path, const std::vector<VehicleRecord>& records, QChar separator);

} // namespace CsvExport
