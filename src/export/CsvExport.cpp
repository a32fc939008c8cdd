/*
 * Builds the whole table in memory as text, converts it to UTF-8 once, then hands the bytes to an
 * AtomicFile. Header names and field values pass through the same cell function, and one separator
 * must serve both quoting and joining, or columns would shift.
 */
#include "CsvExport.h"

#include "AtomicFile.h"

#include <QDir>

namespace CsvExport {

QChar separatorFor(const QLocale& locale)
{
    return locale.decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

QString cell(const QString& text, QChar separator)
{
    QString value = text;
    if (!value.isEmpty()) {
        const QChar first = value.front();
        // This runs before quoting so that the apostrophe ends up inside the quotes: with ';',
        // =A;"x" becomes "'=A;""x""". Negative numbers are changed too: -5 becomes '-5.
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r') {
            value.prepend(u'\'');
        }
    }
    const bool quote = value.contains(separator) || value.contains(u'"') || value.contains(u'\n') ||
                       value.contains(u'\r') || (!value.isEmpty() && (value.front() == u' ' || value.back() == u' '));
    if (!quote) {
        return value;
    }
    // Inner quotes are doubled before the outer pair is added, which must stay single.
    value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + value + u'"';
}

QByteArray document(const std::vector<VehicleRecord>& records, QChar separator)
{
    QString text;
    const auto endRow = [&text] {
        text.chop(1); // the separator after the last cell
        text.append(QStringLiteral("\r\n"));
    };
    for (VehicleField field : VehicleRecord::fields()) {
        text.append(cell(VehicleRecord::elementName(field), separator)).append(separator);
    }
    endRow();
    for (const VehicleRecord& record : records) {
        for (VehicleField field : VehicleRecord::fields()) {
            if (record[field]) {
                text.append(cell(*record[field], separator));
            }
            // Added for Null fields too, which keeps later columns aligned and gives endRow its
            // one character to remove.
            text.append(separator);
        }
        endRow();
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

ExportResult write(const QString& path, const std::vector<VehicleRecord>& records, QChar separator)
{
    const QByteArray bytes = document(records, separator);
    AtomicFile file(path);
    // The short-circuit order means commit is reached only after every byte was accepted.
    if (!file.open() || !file.write(bytes.constData(), static_cast<std::size_t>(bytes.size())) || !file.commit()) {
        return ExportResult::failure(
            QStringLiteral("No se pudo escribir el archivo «%1». Compruebe que la carpeta existe y que se puede "
                           "escribir en ella.")
                .arg(QDir::toNativeSeparators(path)));
    }
    return ExportResult::success();
}

} // namespace CsvExport
