/*
 * Opens the catalog in the source tree's assets folder through CatalogSession and walks all its
 * records. Fields, dates, flags and photo files are checked record by record, while sold records
 * and photos are counted on the way. The totals are compared with minimums after the loop.
 */
#include "CatalogSession.h"
#include "DateText.h"
#include "snippets.h"

#include <gtest/gtest.h>

namespace {

// The sample catalog a first start copies to the operator's data folder must open and show cleanly everywhere.
TEST(SampleCatalogTest, OpensWithCompleteReadableRecords)
{
    const QString assets = QStringLiteral(TESMAR_SOURCE_DIR "/assets");
    CatalogSession session(assets);
    ASSERT_TRUE(session.open());
    VehicleCatalog catalog = session.catalog();
    ASSERT_EQ(catalog.count(), 12);

    int sold = 0;
    int photos = 0;
    for (int i = 0; i < catalog.count(); ++i) {
        SCOPED_TRACE(i);
        const VehicleRecord record = catalog.read(i);
        for (VehicleField field : VehicleRecord::fields()) {
            // Presence is what counts here: a field may be empty, as the check of Foto below
            // allows.
            EXPECT_TRUE(record[field].has_value()) << VehicleRecord::elementName(field).toStdString();
        }
        for (const char* locale : {"es_CO", "en_US", "C"}) {
            // A missing date turns into empty text, which fromText refuses, so it fails here too.
            EXPECT_TRUE(DateText::fromText(record[VehicleField::Fecha].value_or(""), QLocale(locale)).has_value());
        }
        const QString placa = record[VehicleField::Placa].value_or("");
        EXPECT_TRUE(placa.size() == 1 && placa.at(0).isDigit()) << placa.toStdString();
        const QString vendido = record[VehicleField::Vendido].value_or("");
        EXPECT_TRUE(vendido == "Si" || vendido == "No");
        // The comparison adds 1 for a sold record and 0 otherwise.
        sold += vendido == "Si";
        const QString foto = record[VehicleField::Foto].value_or("");
        if (!foto.isEmpty()) {
            ++photos;
            const QString path = assets + QStringLiteral("/jpg/") + foto;
            EXPECT_TRUE(FileExists(path)) << path.toStdString();
        }
    }
    EXPECT_GE(sold, 2);
    EXPECT_GE(photos, 2);
    EXPECT_GE(catalog.brandList(catalog.count()).size(), 5);
    EXPECT_FALSE(catalog.read(0)[VehicleField::Foto].value_or("").isEmpty()); // the first screen shows a photo
}

} // namespace
