/*
 * Builds price lists from made-up vehicle records and checks both their rows and the PDF pages
 * they print to. The first test looks at rows() alone: which vehicles are kept and in what order.
 * The fixture tests send a list through PdfFile::write into a temporary folder, read the pages
 * back as text with pdfText and pdfInfo, and compare them with that same row order. A fixed date,
 * locale and style keep the expected headers constant.
 */
#include "PriceList.h"

#include "ExportTestSupport.h"
#include "PdfFile.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const SheetStyle kStyle{QStringLiteral("Torvane"), QStringLiteral("Autos usados con garantía"), QColor(187, 0, 0)};
const QLocale kSpanish(QLocale::Spanish, QLocale::Colombia);
const QDate kDate(2026, 12, 15);

// Only the fields that decide order and selection vary; a test that needs another price sets it on
// the record afterwards.
VehicleRecord vehicle(const QString& codigo, const QString& marca, const QString& modelo, const QString& vendido)
{
    return makeRecord({{VehicleField::Codigo, codigo},
                       {VehicleField::Marca, marca},
                       {VehicleField::Modelo, modelo},
                       {VehicleField::Color, "Rojo"},
                       {VehicleField::Kilometraje, "12.000"},
                       {VehicleField::Precio, "$ 1.000"},
                       {VehicleField::Vendido, vendido}});
}

QStringList codes(const PriceList& list)
{
    QStringList result;
    for (const PriceList::Row& row : list.rows()) {
        result.append(row.codigo);
    }
    return result;
}

TEST(PriceListTest, ListsUnsoldVehiclesByBrandThenModel)
{
    std::vector<VehicleRecord> records = {
        vehicle("A", "Renault", "2019", "No"),
        vehicle("B", "audi", "2020", "No"),
        vehicle("C", "Ávila", "2001", "No"),
        vehicle("D", "Renault", "2009", "No"),
        vehicle("E", "Mazda", "Serie 10", "No"),
        vehicle("F", "Mazda", "Serie 9", "No"),
        vehicle("G", "BMW", "2018", "Si"),
        vehicle("H", "Renault", "2009", "No"),
        vehicle("I", "Chevrolet", "2015", ""),
    };
    records.push_back(makeRecord({{VehicleField::Codigo, "J"}})); // no brand, no sold flag
    // A missing sold flag counts as unsold, so J is listed, while I, whose flag is an empty text,
    // counts as sold and is left out.
    const PriceList unsold(records, false, kSpanish, kDate, kStyle);
    // Accents and case do not move a brand; numbers sort by value; equal keys keep catalog order.
    EXPECT_EQ(codes(unsold), (QStringList{"J", "B", "C", "F", "E", "D", "H", "A"}));

    const PriceList all(records, true, kSpanish, kDate, kStyle);
    EXPECT_EQ(codes(all), (QStringList{"J", "B", "C", "G", "I", "F", "E", "D", "H", "A"}));
    EXPECT_TRUE(all.rows()[3].sold);
    EXPECT_FALSE(all.rows()[0].sold);
}

class PriceListPdfTest : public ::testing::Test
{
protected:
    QString print(const PriceList& list)
    {
        const QString path = m_folder.filePath("lista.pdf");
        const ExportResult result =
            PdfFile::write(path, list.title(), QPageSize(QPageSize::A4), [&list](QPagedPaintDevice& device) {
                return list.print(device);
            });
        EXPECT_TRUE(result) << result.error.toStdString();
        return path;
    }
    QTemporaryDir m_folder;
};

TEST_F(PriceListPdfTest, EveryPageHasTheHeaderTheDateAndItsNumber)
{
    std::vector<VehicleRecord> records;
    // The 13 multiples of ten from 0 to 120 are sold, which leaves 117 of 130. The model rises
    // with i, so sorted order equals code order apart from record 7.
    for (int i = 0; i < 130; ++i) {
        records.push_back(vehicle(QStringLiteral("V%1").arg(i, 3, 10, QChar(u'0')),
                                  "Kia",
                                  QString::number(1000 + i),
                                  i % 10 == 0 ? "Si" : "No"));
    }
    records[5][VehicleField::Precio] = QStringLiteral("$ 99.999.999");
    // The line break must become a space and the 300 wide letters must be cut to keep the row on
    // one line.
    records[7][VehicleField::Marca] = QStringLiteral("Kia \"Picanto\"\nlínea dos ") + QString(300, u'W');
    const PriceList list(records, false, kSpanish, kDate, kStyle);
    const QString pdf = print(list);
    // Pages are split at form feeds, and dropping empty parts removes the one after a final feed.
    // That would hide a blank page too, so the PDF's own page count is checked as well.
    const QStringList pages = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pdfInfo(pdf, "Pages"), "3");
    EXPECT_EQ(pdfInfo(pdf, "Title"), "Lista de precios Torvane 2026-12-15");

    QStringList listed;
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        QString missing;
        EXPECT_TRUE(appearInOrder(pages[p],
                                  {"Torvane",
                                   "Lista de precios",
                                   "15 de diciembre de 2026",
                                   "117 vehículos",
                                   "Código",
                                   "Marca",
                                   "Modelo",
                                   "Color",
                                   "Kilometraje",
                                   "Precio",
                                   QStringLiteral("Página %1 de 3").arg(p + 1)},
                                  &missing))
            << missing.toStdString();
        for (const QString& line : pages[p].split(u'\n')) {
            const QString first = line.simplified().section(u' ', 0, 0);
            // A row begins with its code; zero padding makes V007 as long as V129, so one length
            // fits them all.
            if (first.size() == 4 && first.startsWith(u'V')) {
                listed.append(first);
            }
        }
    }
    // Every unsold vehicle once, in order, none of the sold ones.
    EXPECT_EQ(listed.size(), 117);
    EXPECT_EQ(listed, codes(list));
    EXPECT_FALSE(listed.contains("V010"));
    EXPECT_TRUE(pages[0].contains("$ 99.999.999"));
    // Sorted after the plain "Kia": on the last page, on one line, cut to its column.
    EXPECT_TRUE(pages[2].contains(QRegularExpression("V007 +Kia \"Picanto\" línea dos… +1007 ")))
        << pages[2].toStdString();
}

TEST_F(PriceListPdfTest, AnEmptyListSaysSoOnOnePage)
{
    const PriceList list({vehicle("A", "Kia", "2000", "Si")}, false, kSpanish, kDate, kStyle);
    const QString text = pdfText(print(list));
    EXPECT_TRUE(appearInOrder(text, {"0 vehículos", "Código", "No hay vehículos para listar.", "Página 1 de 1"}));
}

TEST_F(PriceListPdfTest, TheLargestCatalogGivesAFewHundredPages)
{
    std::vector<VehicleRecord> records;
    records.reserve(32'767);
    for (int i = 0; i < 32'767; ++i) {
        // Forty brands and 35 years give 280 pairs, so about 117 vehicles share each pair and the
        // sort meets long runs of equal keys.
        records.push_back(vehicle(QStringLiteral("C%1").arg(i),
                                  QStringLiteral("Marca %1").arg(i % 40),
                                  QString::number(1990 + i % 35),
                                  "No"));
    }
    const PriceList list(records, false, kSpanish, kDate, kStyle);
    const QString pdf = print(list);
    const int pages = pdfInfo(pdf, "Pages").toInt();
    // A loose bracket: 200 pages mean about 164 rows each, 900 pages about 36.
    EXPECT_GE(pages, 200);
    EXPECT_LE(pages, 900);
    const QString lastPage = pdfText(pdf, PdfTextOrder::Layout, pages);
    EXPECT_TRUE(lastPage.contains(QStringLiteral("Página %1 de %1").arg(pages)));
    // The trailing space makes the code match whole, as C12 would otherwise be found inside C123.
    EXPECT_TRUE(lastPage.contains(list.rows().back().codigo + " "));
}

} // namespace
