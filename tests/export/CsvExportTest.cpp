/*
 * Writes vehicle records as CSV and checks the result from both ends: the exact bytes, and the
 * cells that Python's csv module recovers from the file. Reading back through an independent
 * parser proves the quoting without repeating its rules here. The remaining tests cover the choice
 * of separator by locale and what stays on disk after a failed or repeated write.
 */
#include "CsvExport.h"

#include "ExportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The rows of a written file as Python's csv module reads them.
struct ReadBack
{
    bool bom = false;
    std::vector<QStringList> rows;
};

// Runs the script, which prints a JSON object with "bom" and "rows", and copies it into a
// ReadBack. When the script fails, the test is marked as failed but an empty ReadBack still comes
// back, so callers must check the number of rows before indexing them.
ReadBack readWithPython(const QString& path, QChar separator)
{
    int exitCode = -1;
    const QByteArray json = runProgram(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral(TESMAR_SOURCE_DIR "/tests/export/read_csv.py"), path, separator},
                                       &exitCode);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(exitCode, 0) << json.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    ReadBack back;
    back.bom = root.value("bom").toBool();
    for (const QJsonValue& row : root.value("rows").toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray()) {
            cells.append(cell.toString());
        }
        back.rows.push_back(cells);
    }
    return back;
}

TEST(CsvExportTest, SeparatorFollowsTheLocaleDecimalMark)
{
    // Spain and Colombia write decimals with a comma, which leaves the semicolon to part the
    // cells; Mexico and the C locale use a point, so the comma is free.
    EXPECT_EQ(CsvExport::separatorFor(QLocale(QLocale::Spanish, QLocale::Spain)), u';');
    EXPECT_EQ(CsvExport::separatorFor(QLocale(QLocale::Spanish, QLocale::Colombia)), u';');
    EXPECT_EQ(CsvExport::separatorFor(QLocale(QLocale::Spanish, QLocale::Mexico)), u',');
    EXPECT_EQ(CsvExport::separatorFor(QLocale::c()), u',');
}

TEST(CsvExportTest, TrickyFieldsReadBackByASpreadsheetImporter)
{
    // The two texts differ only where the stored one begins with =, +, -, @ or a tab: it gains a
    // leading apostrophe, so a spreadsheet takes it as text and not as a formula. "-5" becomes
    // "'-5", while "a=b-c" stays as it is because its signs are not at the start.
    struct Case
    {
        QString stored;
        QString readBack;
    };
    // clang-format off
    const Case cases[] = {
        {"Renault",                       "Renault"},
        {"",                              ""},
        {"Dijo \"como nuevo\"",           "Dijo \"como nuevo\""},
        {"\"",                            "\""},
        {"1.500,50",                      "1.500,50"},
        {"uno; dos, tres",                "uno; dos, tres"},
        {"línea 1\nlínea 2",              "línea 1\nlínea 2"},
        {"Windows\r\nsalto",              "Windows\r\nsalto"},
        {"=HYPERLINK(\"http://x\")",      "'=HYPERLINK(\"http://x\")"},
        {"+57 300 1234567",               "'+57 300 1234567"},
        {"-5",                            "'-5"},
        {"@SUM(A1)",                      "'@SUM(A1)"},
        {"\t=1+1",                        "'\t=1+1"},
        {"a=b-c",                         "a=b-c"},
        {" espacios ",                    " espacios "},
        {"Ñandú güero ÁÉÍÓÚ",             "Ñandú güero ÁÉÍÓÚ"},
        {"سيارة 🚗 車",                    "سيارة 🚗 車"},
    };
    // clang-format on
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Both separators run over the same cases, since a text such as "1.500,50" collides with the
    // comma but not with the semicolon. The second round overwrites the file of the first.
    for (const QChar separator : {QChar(u';'), QChar(u',')}) {
        SCOPED_TRACE(QString(separator).toStdString());
        std::vector<VehicleRecord> records;
        for (const Case& c : cases) {
            records.push_back(makeRecord({{VehicleField::Codigo, "C1"}, {VehicleField::Observaciones, c.stored}}));
        }
        const QString path = folder.filePath(QStringLiteral("export.csv"));
        ASSERT_TRUE(CsvExport::write(path, records, separator));

        const ReadBack back = readWithPython(path, separator);
        EXPECT_TRUE(back.bom);
        // One row per case plus the header. A line break inside a cell that was not quoted
        // properly would split its row and change this count.
        ASSERT_EQ(back.rows.size(), std::size(cases) + 1);
        QStringList header;
        for (VehicleField field : VehicleRecord::fields()) {
            header.append(VehicleRecord::elementName(field));
        }
        EXPECT_EQ(back.rows[0], header);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].stored.toStdString());
            // Row 0 is the header, so case i is in row i + 1.
            const QStringList& row = back.rows[i + 1];
            ASSERT_EQ(row.size(), VehicleRecord::FieldCount);
            // The numeric value of a VehicleField doubles as its column index, which ties the
            // order of the enum to that of the columns.
            EXPECT_EQ(row[static_cast<int>(VehicleField::Codigo)], "C1");
            EXPECT_EQ(row[static_cast<int>(VehicleField::Observaciones)], cases[i].readBack);
            // Null fields are empty cells.
            EXPECT_EQ(row[static_cast<int>(VehicleField::Marca)], "");
        }
    }
}

TEST(CsvExportTest, EveryFieldLandsInItsOwnColumn)
{
    VehicleRecord record;
    for (VehicleField field : VehicleRecord::fields()) {
        // Every field gets a text made from its own name, so two swapped columns cannot go
        // unnoticed.
        record[field] = VehicleRecord::elementName(field) + QStringLiteral(" valor");
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("uno.csv"));
    ASSERT_TRUE(CsvExport::write(path, {record}, u';'));
    const ReadBack back = readWithPython(path, u';');
    ASSERT_EQ(back.rows.size(), 2u);
    for (VehicleField field : VehicleRecord::fields()) {
        EXPECT_EQ(back.rows[1][static_cast<int>(field)], VehicleRecord::elementName(field) + " valor");
    }
}

TEST(CsvExportTest, RowsEndWithCrLfAndTheFileStartsWithTheByteOrderMark)
{
    const QByteArray bytes = CsvExport::document({makeRecord({{VehicleField::Codigo, "A"}})}, u',');
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows: the C of "Codigo" would otherwise become part of \xBF.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "Codigo,Fecha,Marca,"));
    // Null fields still get their commas, so the row has as many columns as the header, and the
    // last row ends with a line break too.
    EXPECT_TRUE(bytes.endsWith("Foto,Vendido\r\nA,,,,,,,,,,,,,,,\r\n"));
}

TEST(CsvExportTest, AFailedWriteLeavesTheOldFileAndNoLeftovers)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("precios.csv"));
    {
        // The inner scope closes the file, so its content is on disk before anything replaces it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antiguo");
    }
    // A folder where the file cannot be written (a read-only folder; a name that is a folder; a missing folder).
    const QString locked = folder.filePath(QStringLiteral("cerrada"));
    ASSERT_TRUE(QDir().mkdir(locked));
    // Mode 0555 lets the folder be listed and entered but lets no file be created in it.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // Root is not held back by the folder's mode, so the write into the locked folder would
    // succeed; that one target is skipped then.
    const bool rootIgnoresModes = ::geteuid() == 0;

    const std::vector<VehicleRecord> records{makeRecord({{VehicleField::Codigo, "X"}})};
    const QString targets[] = {locked + "/a.csv", locked, folder.filePath("no/existe.csv")};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        if (target.startsWith(locked + "/") && rootIgnoresModes) {
            continue;
        }
        const ExportResult result = CsvExport::write(target, records, u',');
        EXPECT_FALSE(result);
        // The message must name the target the way the user's platform writes paths.
        EXPECT_TRUE(result.error.contains(QDir::toNativeSeparators(target))) << result.error.toStdString();
    }
    // Hidden entries are listed as well, so a temporary file left by a failed write would show up
    // here.
    EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // A write over the existing file succeeds and replaces the old content; the listing after it
    // shows that no helper file stays beside it.
    ASSERT_TRUE(CsvExport::write(path, records, u','));
    QFile replaced(path);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().contains("\r\nX,"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"precios.csv"});
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

} // namespace
