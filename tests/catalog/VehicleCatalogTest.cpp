/*
 * Exercises VehicleCatalog on XML documents held in a CGoXML. Tests load a small document through
 * the fixture's open(), call the catalog, and then look at the result through the catalog or
 * directly in the document, so that elements the catalog should leave alone are checked too.
 * Records are addressed by a zero-based index and fields by element name. Two gallery tests also
 * carry the document through a save or a fresh parse to show that names and their order survive.
 */
#include "VehicleCatalog.h"

#include "CGoXML.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

namespace {

// A record with the given brand and code; the other fields hold texts derived from the code.
QString vehicle(const QString& code, const QString& brand)
{
    // All sixteen fields are present and Foto is empty. arg(code, brand) fills both markers in one
    // pass, so a %2 inside code would stay as it is.
    return QStringLiteral("<Vehiculo><Codigo>%1</Codigo><Fecha>2003-01-14</Fecha><Marca>%2</Marca>"
                          "<Clase>Automóvil</Clase><Tipo>Sedán</Tipo><Color>Rojo</Color><Modelo>2001</Modelo>"
                          "<Precio>18.500.000</Precio><Placa>3</Placa><Ciudad>Bogotá</Ciudad>"
                          "<Kilometraje>45000</Kilometraje><Cilindraje>1600</Cilindraje>"
                          "<Accesorios>Aire</Accesorios><Observaciones>Único dueño</Observaciones>"
                          "<Foto></Foto><Vendido>No</Vendido></Vehiculo>")
        .arg(code, brand);
}

QString catalogOf(const QStringList& vehicles)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Catalogo>") + vehicles.join(QString()) +
           QStringLiteral("</Catalogo>");
}

class VehicleCatalogTest : public ::testing::Test
{
protected:
    // The assertion only leaves this helper; a test whose XML fails to load goes on with the
    // failure recorded.
    void open(const QString& xml)
    {
        doc.Initialize(99);
        ASSERT_TRUE(doc.OpenFromString(xml, false));
    }
    QString code(int i) const
    {
        // The marker text tells an absent Codigo from an empty one.
        return doc.ReadNode(VehicleCatalog::fieldPath(i, VehicleField::Codigo)).value_or("<null>");
    }

    // The document must come first: the catalog is built on it and sees each later open() of the
    // same object.
    CGoXML doc;
    VehicleCatalog catalog{doc};
};

TEST_F(VehicleCatalogTest, PathsUseZeroBasedDecimalIndexes)
{
    EXPECT_EQ(VehicleCatalog::recordPath(0), "/Catalogo/Vehiculo[0]");
    EXPECT_EQ(VehicleCatalog::recordPath(-1), "/Catalogo/Vehiculo[-1]");
    EXPECT_EQ(VehicleCatalog::fieldPath(3, VehicleField::Marca), "/Catalogo/Vehiculo[3]/Marca");
    EXPECT_EQ(VehicleCatalog::fieldPath(32766, VehicleField::Vendido), "/Catalogo/Vehiculo[32766]/Vendido");
    EXPECT_EQ(VehicleCatalog::fieldPath(-2, VehicleField::Foto), "/Catalogo/Vehiculo[-2]/Foto");
    // The path is formatted for any int, negative ones and both limits included; whether such a
    // record exists plays no part.
    EXPECT_EQ(VehicleCatalog::recordPath(INT_MAX), "/Catalogo/Vehiculo[2147483647]");
    EXPECT_EQ(VehicleCatalog::recordPath(INT_MIN), "/Catalogo/Vehiculo[-2147483648]");
}

TEST_F(VehicleCatalogTest, CountsOnlyVehiculoChildrenOfTheRoot)
{
    struct Case
    {
        const char* xml;
        int count;
    };
    // Only direct children count: the Vehiculo inside Otro is left out, giving 2. Another root
    // gives 0, not the -1 of a missing document.
    const Case cases[] = {
        {"<Catalogo/>", 0},
        {"<Catalogo><Vehiculo/><Nota>x</Nota><Vehiculo/><Otro><Vehiculo/></Otro></Catalogo>", 2},
        {"<Inventario><Vehiculo/></Inventario>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        open(QString::fromUtf8(c.xml));
        EXPECT_EQ(catalog.count(), c.count);
    }
}

TEST_F(VehicleCatalogTest, WithoutADocumentEverythingFails)
{
    // open() is not called in this test, so there is no document. The index -2 from append fits
    // count() - 1 with a count of -1.
    EXPECT_EQ(catalog.count(), -1);
    EXPECT_FALSE(catalog.read(0)[VehicleField::Codigo].has_value());
    VehicleRecord record;
    record[VehicleField::Codigo] = "A1";
    EXPECT_EQ(catalog.writeBack(0, record), 0);
    EXPECT_EQ(catalog.append(record).index, -2);
    EXPECT_FALSE(catalog.remove(0));
    EXPECT_TRUE(catalog.brandList(5).isEmpty());
}

TEST_F(VehicleCatalogTest, ReadsEveryFieldByNameWhateverItsOrder)
{
    open(QStringLiteral("<Catalogo><Nota/><Vehiculo><Vendido>Si</Vendido><Extra a='1'>zz</Extra>"
                        "<Codigo>B-7</Codigo><Accesorios>Radio\nAlarma</Accesorios><Codigo>second</Codigo>"
                        "</Vehiculo></Catalogo>"));
    const VehicleRecord record = catalog.read(0);
    EXPECT_EQ(record[VehicleField::Codigo], "B-7"); // the first of two equal elements
    EXPECT_EQ(record[VehicleField::Vendido], "Si");
    EXPECT_EQ(record[VehicleField::Accesorios], "Radio\nAlarma");
    EXPECT_FALSE(record[VehicleField::Marca].has_value());
    EXPECT_FALSE(catalog.read(1)[VehicleField::Codigo].has_value());
    EXPECT_FALSE(catalog.read(-1)[VehicleField::Codigo].has_value());
}

TEST_F(VehicleCatalogTest, WriteBackFillsExistingElementsOnly)
{
    open(QStringLiteral("<Catalogo><Vehiculo><Codigo>A</Codigo><Extra>keep</Extra><Precio>1</Precio>"
                        "<Precio>2</Precio></Vehiculo></Catalogo>"));
    VehicleRecord record;
    // The text holds the five characters XML escapes, so a missing escape or a double one would
    // show in ReadNode below.
    record[VehicleField::Codigo] = "A<&>\"'";
    record[VehicleField::Precio] = "9.900";
    record[VehicleField::Marca] = "Renault"; // no element: skipped, not created
    // Codigo and Precio are written, Marca has no element, so the count is 2. Of the two Precio
    // elements only the first changes.
    EXPECT_EQ(catalog.writeBack(0, record), 2);
    EXPECT_EQ(doc.ReadNode("/Catalogo/Vehiculo[0]/Codigo"), "A<&>\"'");
    EXPECT_EQ(doc.ReadNode("/Catalogo/Vehiculo[0]/Precio[0]"), "9.900");
    EXPECT_EQ(doc.ReadNode("/Catalogo/Vehiculo[0]/Precio[1]"), "2");
    EXPECT_EQ(doc.ReadNode("/Catalogo/Vehiculo[0]/Extra"), "keep");
    EXPECT_EQ(doc.NodeCount("/Catalogo/Vehiculo[0]/Marca"), 0);

    // The whole XML is compared because an index past the end, or -1, must neither write nor
    // create a record.
    const QString before = doc.XML();
    EXPECT_EQ(catalog.writeBack(1, record), 0);
    EXPECT_EQ(catalog.writeBack(-1, record), 0);
    EXPECT_EQ(doc.XML(), before);
}

TEST_F(VehicleCatalogTest, AppendCreatesTheSixteenFieldsInTableOrder)
{
    open(QStringLiteral("<Catalogo><Nota/></Catalogo>"));
    VehicleRecord record;
    for (VehicleField field : VehicleRecord::fields()) {
        // Lower-case element names serve as values, so a field landing in the wrong element is
        // visible in the XML.
        record[field] = VehicleRecord::elementName(field).toLower();
    }
    record[VehicleField::Foto] = std::nullopt; // a Null field becomes an empty element

    const auto appended = catalog.append(record);
    EXPECT_FALSE(appended.refusedFull);
    EXPECT_EQ(appended.index, 0);
    EXPECT_EQ(catalog.count(), 1);
    EXPECT_EQ(doc.ReadNodeXML("/Catalogo/Vehiculo[0]"),
              "<Vehiculo><Codigo>codigo</Codigo><Fecha>fecha</Fecha><Marca>marca</Marca><Clase>clase</Clase>"
              "<Tipo>tipo</Tipo><Color>color</Color><Modelo>modelo</Modelo><Precio>precio</Precio>"
              "<Placa>placa</Placa><Ciudad>ciudad</Ciudad><Kilometraje>kilometraje</Kilometraje>"
              "<Cilindraje>cilindraje</Cilindraje><Accesorios>accesorios</Accesorios>"
              "<Observaciones>observaciones</Observaciones><Foto/><Vendido>vendido</Vendido></Vehiculo>");

    EXPECT_EQ(catalog.append(record).index, 1);
    EXPECT_EQ(catalog.read(1)[VehicleField::Codigo], "codigo");
}

TEST_F(VehicleCatalogTest, CharactersADocumentCannotHoldAreDroppedNotTheWholeField)
{
    open(catalogOf({vehicle("A", "Mazda")}));
    // As pasted from elsewhere: a bell, a form feed, an unpaired surrogate; tab and line breaks are text.
    const QString typed =
        QStringLiteral("Aire\aacondicionado\f\tABS\nFrenos") + QChar(0xD800) + QStringLiteral("\U0001F697");
    // The lone surrogate 0xD800 stands directly before U+1F697, itself a surrogate pair in UTF-16:
    // the first must go and the pair stay whole.
    const QString kept = QStringLiteral("Aireacondicionado\tABS\nFrenos\U0001F697");
    VehicleRecord record;
    record[VehicleField::Accesorios] = typed;
    // The other fields are null; their elements exist, yet the result is 1, so null fields are not
    // written.
    EXPECT_EQ(catalog.writeBack(0, record), 1);
    EXPECT_EQ(doc.ReadNode("/Catalogo/Vehiculo[0]/Accesorios"), kept);

    for (VehicleField field : VehicleRecord::fields()) {
        record[field] = typed;
    }
    const auto appended = catalog.append(record);
    for (VehicleField field : VehicleRecord::fields()) {
        SCOPED_TRACE(VehicleRecord::elementName(field).toStdString());
        EXPECT_EQ(catalog.read(appended.index)[field], kept);
    }
    const QString xml = doc.XML();
    EXPECT_TRUE(doc.Reparse());
    EXPECT_TRUE(doc.OpenFromString(xml, false));
}

TEST_F(VehicleCatalogTest, AppendUnderAnotherRootAppendsNothing)
{
    open(QStringLiteral("<Inventario/>"));
    const QString before = doc.XML();
    // The missing root is not created. The index is -1, one below a count of 0, against -2 without
    // a document.
    EXPECT_EQ(catalog.append(VehicleRecord{}).index, -1);
    EXPECT_EQ(doc.XML(), before);
}

TEST_F(VehicleCatalogTest, AppendIsRefusedWhenTheIndexWouldOverflow)
{
    QString xml = QStringLiteral("<Catalogo>");
    // The catalog is filled to the limit exactly, so the next append is the first that must be
    // refused.
    for (int i = 0; i < VehicleCatalog::MaxRecords; ++i) {
        xml += QStringLiteral("<Vehiculo/>");
    }
    open(xml + QStringLiteral("</Catalogo>"));
    const auto result = catalog.append(VehicleRecord{});
    EXPECT_TRUE(result.refusedFull);
    EXPECT_EQ(catalog.count(), VehicleCatalog::MaxRecords);
}

TEST_F(VehicleCatalogTest, RemoveShiftsTheLaterRecordsDown)
{
    open(catalogOf({vehicle("0", "a"), vehicle("1", "a"), vehicle("2", "a"), vehicle("3", "a"), vehicle("4", "a")}));
    // Indexes are positions, not identities: after record 2 goes, code 3 moves to index 2 and code
    // 4 to index 3, and index 4, valid before, is refused.
    EXPECT_TRUE(catalog.remove(2));
    EXPECT_EQ(catalog.count(), 4);
    EXPECT_EQ(code(1), "1");
    EXPECT_EQ(code(2), "3");
    EXPECT_EQ(code(3), "4");
    EXPECT_FALSE(catalog.remove(4));
    EXPECT_FALSE(catalog.remove(-1));
    EXPECT_EQ(catalog.count(), 4);
}

TEST_F(VehicleCatalogTest, BrandListKeepsFirstOccurrenceOrderCaseSensitively)
{
    open(catalogOf({vehicle("1", "Mazda"),
                    vehicle("2", "Renault"),
                    vehicle("3", "Mazda"),
                    vehicle("4", "RENAULT"),
                    vehicle("5", ""),
                    vehicle("6", "Mazda"),
                    vehicle("7", "")}));
    // The argument limits how many records are looked at: the first four give three brands, all
    // seven add the empty brand once.
    EXPECT_EQ(catalog.brandList(4), (QStringList{"Mazda", "Renault", "RENAULT"}));
    EXPECT_EQ(catalog.brandList(catalog.count()), (QStringList{"Mazda", "Renault", "RENAULT", ""}));
    EXPECT_TRUE(catalog.brandList(0).isEmpty());
}

TEST_F(VehicleCatalogTest, BrandListSkipsRecordsWithoutABrand)
{
    open(QStringLiteral("<Catalogo><Vehiculo><Marca>Kia</Marca></Vehiculo><Vehiculo/>"
                        "<Vehiculo><Marca>Fiat</Marca></Vehiculo></Catalogo>"));
    // A missing Marca adds nothing, while the empty Marca of the test above counts as a brand.
    EXPECT_EQ(catalog.brandList(3), (QStringList{"Kia", "Fiat"}));
}

TEST_F(VehicleCatalogTest, PhotoNamesAreThoseOfEveryOtherRecordThatHasOne)
{
    open(QStringLiteral("<Catalogo><Vehiculo><Foto>a.jpg</Foto></Vehiculo><Vehiculo><Foto/></Vehiculo>"
                        "<Vehiculo/><Vehiculo><Foto>b.jpg</Foto></Vehiculo><Vehiculo><Foto>a.jpg</Foto></Vehiculo>"
                        "</Catalogo>"));
    // The argument is the record to leave out; -1 matches none. Duplicates stay: without record 3,
    // a.jpg is listed twice.
    EXPECT_EQ(catalog.photoNames(-1), (QStringList{"a.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(catalog.photoNames(0), (QStringList{"b.jpg", "a.jpg"}));
    EXPECT_EQ(catalog.photoNames(3), (QStringList{"a.jpg", "a.jpg"}));
}

TEST_F(VehicleCatalogTest, GalleryOrderSurvivesASaveAndReloadAfterTheSixteenFields)
{
    open(catalogOf({vehicle("1", "Mazda"), vehicle("2", "Kia")}));
    // Record 0 is kept for comparison: a gallery set on record 1 must leave it the same, to the
    // letter, after the reload.
    const QString untouched = doc.ReadNodeXML(VehicleCatalog::recordPath(0));
    const QStringList names{"c.jpg", "a.jpg", "b.jpg"};
    ASSERT_TRUE(catalog.setGalleryNames(1, names));

    QTemporaryDir dir;
    const QString file = dir.filePath("tesmar.xml");
    ASSERT_TRUE(doc.Save(file));
    // A separate document and catalog read the file, so nothing can come from the first one's
    // memory.
    CGoXML reloaded;
    reloaded.Initialize(99);
    ASSERT_TRUE(reloaded.OpenFromFile(file, false));
    const VehicleCatalog again(reloaded);
    EXPECT_EQ(again.galleryNames(1), names);
    EXPECT_TRUE(again.galleryNames(0).isEmpty());
    EXPECT_EQ(reloaded.ReadNodeXML(VehicleCatalog::recordPath(0)), untouched);
    // The element comes after Vendido, the last of the sixteen, so readers of the fields are not disturbed.
    EXPECT_TRUE(reloaded.ReadNodeXML(VehicleCatalog::recordPath(1))
                    .endsWith("<Vendido>No</Vendido><Galeria><Imagen>c.jpg</Imagen><Imagen>a.jpg</Imagen>"
                              "<Imagen>b.jpg</Imagen></Galeria></Vehiculo>"));
    EXPECT_EQ(again.read(1)[VehicleField::Marca], "Kia");
}

TEST_F(VehicleCatalogTest, AnEmptyGalleryLeavesNoElementAndReplacesEveryCopy)
{
    open(QStringLiteral("<Catalogo><Vehiculo><Codigo>1</Codigo><Galeria><Imagen>a.jpg</Imagen></Galeria>"
                        "<Galeria><Imagen>old.jpg</Imagen></Galeria></Vehiculo></Catalogo>"));
    // Reading takes the first Galeria only, but setting replaces both copies; otherwise old.jpg
    // would surface once the first was gone.
    EXPECT_EQ(catalog.galleryNames(0), QStringList{"a.jpg"});
    ASSERT_TRUE(catalog.setGalleryNames(0, {"b.jpg"}));
    EXPECT_EQ(doc.ReadNodeXML(VehicleCatalog::recordPath(0)),
              "<Vehiculo><Codigo>1</Codigo><Galeria><Imagen>b.jpg</Imagen></Galeria></Vehiculo>");
    // An empty list removes the element itself, so the record looks as if it had never had a
    // gallery.
    ASSERT_TRUE(catalog.setGalleryNames(0, {}));
    EXPECT_EQ(doc.ReadNodeXML(VehicleCatalog::recordPath(0)), "<Vehiculo><Codigo>1</Codigo></Vehiculo>");
    // There is no record 1: the call is refused and the count shows that none was created.
    EXPECT_FALSE(catalog.setGalleryNames(1, {"x.jpg"}));
    EXPECT_EQ(doc.NodeCount("/Catalogo/Vehiculo"), 1);
}

TEST_F(VehicleCatalogTest, GalleryEntriesAreReadAsStoredWhateverTheyName)
{
    // Reading never judges a name: the photo code refuses those that leave the gallery folder, and a save keeps them.
    open(QStringLiteral("<Catalogo><Vehiculo><Galeria><Imagen>../x.jpg</Imagen><Imagen>/etc/passwd</Imagen>"
                        "<Imagen/><Otro>y</Otro><Imagen>b.jpg</Imagen></Galeria></Vehiculo>"
                        "<Vehiculo><Galeria><Imagen>c.jpg</Imagen></Galeria></Vehiculo></Catalogo>"));
    // The empty Imagen keeps its place as an empty name, while Otro is skipped for its element
    // name.
    EXPECT_EQ(catalog.galleryNames(0), (QStringList{"../x.jpg", "/etc/passwd", "", "b.jpg"}));
    EXPECT_EQ(catalog.galleryNamesOfOthers(0), QStringList{"c.jpg"});
    EXPECT_EQ(catalog.galleryNamesOfOthers(-1), (QStringList{"../x.jpg", "/etc/passwd", "", "b.jpg", "c.jpg"}));
    EXPECT_TRUE(catalog.galleryNames(5).isEmpty());
}

TEST_F(VehicleCatalogTest, TenThousandGalleryEntriesRoundTrip)
{
    open(catalogOf({vehicle("1", "Mazda")}));
    QStringList names;
    for (int i = 0; i < 10'000; ++i) {
        // Each name carries its number, so a lost, repeated or swapped entry breaks the
        // comparison.
        names.append(QStringLiteral("f%1.jpg").arg(i));
    }
    ASSERT_TRUE(catalog.setGalleryNames(0, names));
    CGoXML copy;
    copy.Initialize(99);
    ASSERT_TRUE(copy.OpenFromString(doc.XML(), false));
    EXPECT_EQ(VehicleCatalog(copy).galleryNames(0), names);
}

} // namespace
