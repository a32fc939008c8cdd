/*
 * Checks the table model that lists the vehicles of a CatalogSession, with its filters, sorting
 * and live updates. The fixture writes a catalog file, opens it through the session and builds
 * models on top, so data runs from XML to session to model cells. Two numberings meet here: rows
 * are places in the shown list, records are places in the document, and recordAt and rowOf convert
 * between them. Changes go through the session, and the model has to follow them without being
 * rebuilt, except on a reload.
 */
#include "InventoryModel.h"

#include "CatalogSession.h"
#include "VehicleCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

// Readable failures: gtest finds this for QString, and for the QStringLists of the checks.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Col = InventoryModel::Column;

// The defaults let a test name only the fields it is about. Designated initialisers must follow
// the order of these members, and the positional ones in some tests depend on it as well.
struct Car
{
    QString codigo;
    QString marca = QStringLiteral("Kia");
    QString precio = QStringLiteral("$ 1.000");
    QString kilometraje = QStringLiteral("1.000");
    QString ciudad = QStringLiteral("Bogotá");
    QString vendido = QStringLiteral("No");
    QString fecha = QStringLiteral("2003-01-14");
    QString modelo = QStringLiteral("2010");
};

// The values go in without XML escaping, so they must not contain characters such as & or <.
// Passing them all to one arg() call replaces the markers in a single pass, so a percent sign in a
// value is not taken for a marker.
QByteArray carXml(const Car& c)
{
    return QStringLiteral("<Vehiculo><Codigo>%1</Codigo><Fecha>%2</Fecha><Marca>%3</Marca><Clase>Automóvil</Clase>"
                          "<Tipo>Sedán</Tipo><Color>Gris</Color><Modelo>%4</Modelo><Precio>%5</Precio>"
                          "<Placa>3</Placa><Ciudad>%6</Ciudad><Kilometraje>%7</Kilometraje><Cilindraje>1.600"
                          "</Cilindraje><Accesorios>Radio</Accesorios><Observaciones>Único dueño</Observaciones>"
                          "<Foto></Foto><Vendido>%8</Vendido></Vehiculo>")
        .arg(c.codigo, c.fecha, c.marca, c.modelo, c.precio, c.ciudad, c.kilometraje, c.vendido)
        .toUtf8();
}

class InventoryModelTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void open(const QByteArray& xml)
    {
        // The file has to be complete before session.open() reads it. Opening for writing empties
        // an earlier file, so a test may call this again to start over.
        QFile file(dir.path() + QDir::separator() + "tesmar.xml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
        file.close();
        session.open();
    }
    void open(const std::vector<Car>& cars)
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogo>";
        // Cars are numbered as records in the order given here, starting from 0.
        for (const Car& car : cars) {
            xml += carXml(car);
        }
        open(xml + "</Catalogo>");
    }

    // The texts of a column, row by row.
    static QStringList column(const InventoryModel& model, Col col)
    {
        // Reads through data() as a view would, so these are the shown texts in shown order, not
        // the raw fields.
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) {
            texts.append(model.data(model.index(row, col)).toString());
        }
        return texts;
    }
    static QStringList codes(const InventoryModel& model) { return column(model, Col::Codigo); }

    QTemporaryDir dir;
    // Must stay below dir: members are built in declaration order, and the session takes its path
    // from dir. It is also destroyed first, while the folder still exists.
    CatalogSession session{dir.path()};
    QLocale spanish{QLocale::Spanish, QLocale::Spain};
};

TEST_F(InventoryModelTest, ListsEveryRecordWithItsShownTexts)
{
    // A full record, one with only a code and an odd sold text, and one with only a brand. Between
    // them they cover filled, unknown and missing fields.
    open("<Catalogo>" + carXml({"A-1", "Mazda", "$ 38.900.000", "86.400", "Medellín", "Si", "2010-05-06", "2012"}) +
         "<Vehiculo><Codigo>B-2</Codigo><Vendido>tal vez</Vendido></Vehiculo>"
         "<Vehiculo><Marca>Kia</Marca></Vehiculo></Catalogo>");
    InventoryModel model(session, spanish);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 12);
    EXPECT_EQ(model.recordCount(), 3);

    const QStringList headers = {
        "Código", "Marca", "Modelo", "Tipo", "Color", "Placa", "Precio", "Kilometraje", "Ciudad", "Fecha", "Vendido",
        "Fotos"};
    // Opened sorted by Código: the record without one comes first.
    EXPECT_EQ(codes(model), QStringList({"", "A-1", "B-2"}));
    // Record 0 stands in row 1, behind the record without a code, so the cell checks below read
    // row 1.
    ASSERT_EQ(model.rowOf(0), 1);
    QStringList row0;
    for (int c = 0; c < model.columnCount(); ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers[c]);
        // Without a role, data() gives the display text: the stored "Si" appears as "Sí", and a
        // vehicle without a gallery has an empty Fotos cell.
        row0.append(model.data(model.index(1, c)).toString());
    }
    EXPECT_EQ(
        row0,
        QStringList(
            {"A-1", "Mazda", "2012", "Sedán", "Gris", "3", "$ 38.900.000", "86.400", "Medellín", "2010-05-06", "Sí",
             ""}));
    EXPECT_EQ(model.data(model.index(1, Col::Precio), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);

    // Missing elements are empty cells; any Vendido text but an exact "No" is sold, as the main window's box;
    // a record without Vendido is available.
    EXPECT_EQ(column(model, Col::Marca), QStringList({"Kia", "Mazda", ""}));
    EXPECT_EQ(column(model, Col::Vendido), QStringList({"", "Sí", "Sí"}));
    // isSold takes a record, not a row. Record 2 is the one without Vendido, shown in row 0, while
    // row 2 holds B-2, which is sold.
    EXPECT_TRUE(model.isSold(1));
    EXPECT_FALSE(model.isSold(2));
    // B-2 has no brand and adds no empty entry to the list.
    EXPECT_EQ(model.brands(), QStringList({"Kia", "Mazda"}));
}

TEST_F(InventoryModelTest, EmptyCatalogAndNoDocumentListNothing)
{
    // An empty catalog, a document that breaks off, and a well-formed one with the wrong root
    // element.
    for (const QByteArray& xml : {QByteArray("<Catalogo/>"),
                                  QByteArray("<Catalogo><Vehiculo>"),
                                  QByteArray("<Otro><Vehiculo><Codigo>X</Codigo></Vehiculo></Otro>")}) {
        SCOPED_TRACE(xml.toStdString());
        open(xml);
        InventoryModel model(session, spanish);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(model.recordCount(), 0);
        EXPECT_TRUE(model.brands().isEmpty());
        // An index outside the list gives -1 in both directions.
        EXPECT_EQ(model.recordAt(0), -1);
        EXPECT_EQ(model.rowOf(0), -1);
        // Sorting and filtering must also cope with no rows at all.
        model.sort(Col::Precio);
        model.setFilterText("kia");
        EXPECT_EQ(model.rowCount(), 0);
    }
}

TEST_F(InventoryModelTest, FilterKeepsRecordsWithEveryWordInSomeColumn)
{
    // A-1 and A-2 share a brand, A-1 and A-3 a model year, so "toyota 2012" leaves A-1 alone: each
    // word may match in a different column, but all must match.
    open({{.codigo = "A-1", .marca = "Toyota", .ciudad = "Bogotá", .modelo = "2012"},
          {.codigo = "A-2", .marca = "Toyota", .ciudad = "Cali", .modelo = "2015"},
          {.codigo = "A-3", .marca = "Kia", .ciudad = "BOGOTÁ D.C.", .modelo = "2012"},
          {.codigo = "T-4", .marca = "Ñandú", .ciudad = "Pasto", .modelo = "1999"}});
    InventoryModel model(session, spanish);

    const std::pair<const char*, QStringList> cases[] = {
        {"bogota", {"A-1", "A-3"}},
        {"BOGOTÁ", {"A-1", "A-3"}},
        {"toyota 2012", {"A-1"}},
        {"  2012   TOY ", {"A-1"}},
        {"t", {"A-1", "A-2", "A-3", "T-4"}},
        {"nandu", {"T-4"}},
        {"Sí", {}},
        // A word does not run from one column into the next.
        {"kia2012", {}},
        {"toyota2012", {}},
        {"", {"A-1", "A-2", "A-3", "T-4"}},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed);
        // One model runs through all the cases; each text replaces the one before it, with nothing
        // left over.
        model.setFilterText(QString::fromUtf8(typed));
        EXPECT_EQ(codes(model), expected);
        // recordCount() counts the whole catalog, whatever the filter hides.
        EXPECT_EQ(model.recordCount(), 4);
    }
}

TEST_F(InventoryModelTest, TypingOnAndBackGivesWhatAFreshFilterGives)
{
    open({{.codigo = "A-1", .marca = "Toyota", .modelo = "2012"},
          {.codigo = "A-2", .marca = "Toyota", .modelo = "2011"},
          {.codigo = "A-3", .marca = "Kia", .modelo = "2012"},
          {.codigo = "A-4", .marca = "Toyota", .ciudad = "Tolima", .modelo = "2001"}});
    // This model keeps its state from text to text, while a new one filters from the start each
    // time, so a shortcut that reuses earlier results shows up as a difference. The texts narrow
    // the list, then widen it: "toyota 2012" leaves A-1, and "toyota 20" must bring back A-2 and
    // A-4. With "o 20" A-3 joins through its city.
    InventoryModel typing(session, spanish);
    for (const char* typed : {"t",
                              "to",
                              "toy",
                              "toyota",
                              "toyota ",
                              "toyota 2",
                              "toyota 201",
                              "toyota 2012",
                              "toyota 201",
                              "toyota 20",
                              "to 20",
                              "o 20",
                              "2012 toyota",
                              "kia",
                              ""}) {
        SCOPED_TRACE(typed);
        typing.setFilterText(QString::fromUtf8(typed));
        InventoryModel fresh(session, spanish);
        fresh.setFilterText(QString::fromUtf8(typed));
        EXPECT_EQ(codes(typing), codes(fresh));
    }
}

TEST_F(InventoryModelTest, SoldChoiceAndBrandCombineWithTheWords)
{
    // Car 3 has a lower-case "no", which counts as sold, and car 4 a brand that differs from that
    // of car 1 only by its capitals.
    open({{.codigo = "1", .marca = "Kia", .vendido = "No"},
          {.codigo = "2", .marca = "Kia", .vendido = "Si"},
          {.codigo = "3", .marca = "Mazda", .vendido = "no"},
          {.codigo = "4", .marca = "KIA", .vendido = "No"}});
    InventoryModel model(session, spanish);
    int countsChanged = 0;
    // The lambda refers to the local counter, which was declared after the model but is no longer
    // touched once the calls end.
    QObject::connect(&model, &InventoryModel::countsChanged, [&countsChanged] { ++countsChanged; });

    model.setSoldChoice(InventoryModel::SoldChoice::Available);
    EXPECT_EQ(codes(model), QStringList({"1", "4"}));
    model.setSoldChoice(InventoryModel::SoldChoice::Sold);
    EXPECT_EQ(codes(model), QStringList({"2", "3"}));
    // The brand is the exact text, as the drop-down lists it.
    model.setBrand(QStringLiteral("Kia"));
    EXPECT_EQ(codes(model), QStringList({"2"}));
    model.setSoldChoice(InventoryModel::SoldChoice::All);
    EXPECT_EQ(codes(model), QStringList({"1", "2"}));
    // Finds car 2 by its "Sí" cell, as accents and case do not matter. Car 1 has an empty cell
    // there.
    model.setFilterText("si");
    EXPECT_EQ(codes(model), QStringList({"2"}));
    // No value means any brand, unlike an empty text, which would be a brand of its own.
    model.setBrand(std::nullopt);
    model.setFilterText("");
    EXPECT_EQ(codes(model), QStringList({"1", "2", "3", "4"}));
    // One signal for each change above: three sold choices, two brand settings and two filter
    // texts.
    EXPECT_EQ(countsChanged, 7);
    EXPECT_EQ(model.brands(), QStringList({"Kia", "KIA", "Mazda"}));
}

TEST_F(InventoryModelTest, PricesAndKilometresSortByValueWithOddTextsLast)
{
    // The text "1.2.3" still counts as a number, below 9,500,000, and "9.000 km" sorts as 9,000
    // despite its unit. Cars e and f share a price to show how ties are ordered.
    open({{.codigo = "a", .precio = "$ 38.900.000", .kilometraje = "86.400"},
          {.codigo = "b", .precio = "", .kilometraje = "N/A"},
          {.codigo = "c", .precio = "N/A", .kilometraje = "9.000 km"},
          {.codigo = "d", .precio = "1.2.3", .kilometraje = ""},
          {.codigo = "e", .precio = "$ 9.500.000", .kilometraje = "120.000"},
          {.codigo = "f", .precio = "$ 9.500.000", .kilometraje = "0"}});
    InventoryModel model(session, spanish);

    model.sort(Col::Precio, Qt::AscendingOrder);
    EXPECT_EQ(codes(model), QStringList({"d", "e", "f", "a", "b", "c"}));
    // Equal prices keep document order either way; texts without digits stay last.
    model.sort(Col::Precio, Qt::DescendingOrder);
    EXPECT_EQ(codes(model), QStringList({"a", "e", "f", "d", "b", "c"}));
    model.sort(Col::Kilometraje, Qt::AscendingOrder);
    // By value 86,400 comes before 120,000; compared as text, "120.000" would come first.
    EXPECT_EQ(codes(model), QStringList({"f", "c", "a", "e", "b", "d"}));
    EXPECT_EQ(model.sortColumn(), Col::Kilometraje);

    // A filtered list sorts too, and row and record stay paired.
    model.setFilterText("9.500");
    model.sort(Col::Kilometraje, Qt::DescendingOrder);
    EXPECT_EQ(codes(model), QStringList({"e", "f"}));
    // With only e and f shown, row 0 is record 4 and record 5 is row 1. Record 0 is hidden and has
    // no row.
    EXPECT_EQ(model.recordAt(0), 4);
    EXPECT_EQ(model.rowOf(5), 1);
    EXPECT_EQ(model.rowOf(0), -1);
}

TEST_F(InventoryModelTest, TextsSortInSpanishCollationWithNumbersByValue)
{
    // T-2 and T-5 have the same brand apart from its first letter's case, and T-1 and T-20 apart
    // from an accent. In both pairs the one that must come first stands later in the document, so
    // document order cannot pass for collation.
    open({{.codigo = "T-10", .marca = "Ñandú"},
          {.codigo = "T-2", .marca = "Nissan"},
          {.codigo = "T-1", .marca = "Ávila"},
          {.codigo = "t-3", .marca = "Oltcit"},
          {.codigo = "T-20", .marca = "Avila"},
          {.codigo = "T-4", .marca = "Audi"},
          {.codigo = "T-5", .marca = "nissan"}});
    InventoryModel model(session, spanish);
    // Opened by Código: numbers inside the codes compare by value, case does not split them.
    EXPECT_EQ(codes(model), QStringList({"T-1", "T-2", "t-3", "T-4", "T-5", "T-10", "T-20"}));

    model.sort(Col::Marca, Qt::AscendingOrder);
    // Ñ is a letter of its own between N and O. Accent and case only break ties: plain before
    // accented, lower case before upper.
    EXPECT_EQ(column(model, Col::Marca),
              QStringList({"Audi", "Avila", "Ávila", "nissan", "Nissan", "Ñandú", "Oltcit"}));
    model.sort(Col::Marca, Qt::DescendingOrder);
    // An exact reversal, since these texts are close but none are equal.
    EXPECT_EQ(column(model, Col::Marca),
              QStringList({"Oltcit", "Ñandú", "Nissan", "nissan", "Ávila", "Avila", "Audi"}));
}

TEST_F(InventoryModelTest, DatesSortByDateWhateverTheirForm)
{
    // Two day-first forms and one year-first form. The date of d has to be read as 2 January,
    // ahead of a; read as 1 February it would come after it.
    open({{.codigo = "a", .fecha = "14/01/2003"},
          {.codigo = "b", .fecha = "no sé"},
          {.codigo = "c", .fecha = "2001-05-06"},
          {.codigo = "d", .fecha = "2/1/2003"},
          {.codigo = "e", .fecha = ""},
          {.codigo = "f", .fecha = "14/01/2003"}});
    InventoryModel model(session, spanish);
    model.sort(Col::Fecha, Qt::AscendingOrder);
    EXPECT_EQ(codes(model), QStringList({"c", "d", "a", "f", "b", "e"}));
    model.sort(Col::Fecha, Qt::DescendingOrder);
    // The order of the real dates turns round, but b and e, which hold no date, stay at the end.
    // The equal dates a and f keep document order.
    EXPECT_EQ(codes(model), QStringList({"a", "f", "d", "c", "b", "e"}));
}

TEST_F(InventoryModelTest, FotosCountsTheGalleryAndFollowsItsChanges)
{
    // Adds a gallery of the given length to a car's XML just before its closing tag. With no
    // photos the element is left out, which differs from the empty one that D has.
    const auto withGallery = [](const Car& car, int photos) {
        QByteArray xml = carXml(car);
        if (photos > 0) {
            QByteArray gallery = "<Galeria>";
            for (int i = 0; i < photos; ++i) {
                gallery += "<Imagen>" + car.codigo.toUtf8() + "-" + QByteArray::number(i) + ".jpg</Imagen>";
            }
            xml.insert(xml.lastIndexOf("</Vehiculo>"), gallery + "</Galeria>");
        }
        return xml;
    };
    open("<Catalogo>" + withGallery({"A"}, 3) + withGallery({"B"}, 0) + withGallery({"C"}, 12) +
         // An empty gallery counts none.
         "<Vehiculo><Codigo>D</Codigo><Galeria/></Vehiculo></Catalogo>");
    InventoryModel model(session, spanish);
    EXPECT_EQ(column(model, Col::Fotos), QStringList({"3", "", "12", ""}));
    EXPECT_EQ(model.data(model.index(0, Col::Fotos), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);

    model.sort(Col::Fotos, Qt::DescendingOrder);
    // 12 comes before 3 because counts compare as numbers. B and D tie at none and keep document
    // order.
    EXPECT_EQ(codes(model), QStringList({"C", "A", "B", "D"}));
    model.sort(Col::Fotos, Qt::AscendingOrder);
    // Having no photos counts as the lowest value and so comes first here, whereas prices without
    // digits stay last in both directions.
    EXPECT_EQ(codes(model), QStringList({"B", "D", "A", "C"}));

    // The count is not among the texts the words find.
    model.setFilterText("12");
    EXPECT_EQ(model.rowCount(), 0);
    model.setFilterText(QString());

    // A gallery changed through the session shows at once in its row, and a reopened model agrees.
    ASSERT_TRUE(session.setGallery(1, {"b-1.jpg", "b-2.jpg"}));
    // setGallery takes a record: the calls give B, record 1, two photos and leave C, record 2,
    // with none.
    ASSERT_TRUE(session.setGallery(2, {}));
    // The cells change but the rows stay, so the counts read 2, none, 3, none until the next sort.
    EXPECT_EQ(codes(model), QStringList({"B", "D", "A", "C"}));
    EXPECT_EQ(column(model, Col::Fotos), QStringList({"2", "", "3", ""}));
    model.sort(Col::Fotos, Qt::AscendingOrder);
    EXPECT_EQ(codes(model), QStringList({"C", "D", "B", "A"}));
    // Built on the same session without opening it again, so it starts from the edited galleries.
    InventoryModel reopened(session, spanish);
    reopened.sort(Col::Fotos, Qt::AscendingOrder);
    EXPECT_EQ(column(reopened, Col::Fotos), column(model, Col::Fotos));
}

TEST_F(InventoryModelTest, FollowsTheSessionRowByRowAndRebuildsOnlyOnReload)
{
    open({{.codigo = "A-1", .marca = "Kia"}, {.codigo = "A-2", .marca = "Mazda"}, {.codigo = "A-3", .marca = "Kia"}});
    InventoryModel model(session, spanish);
    // All prices are equal here, so the rows keep document order, and the price edit below has a
    // place to move to.
    model.sort(Col::Precio);
    int resets = 0;
    std::vector<int> changedRows;
    int brandLists = 0;
    // Connected after the first sort, so setting up the model is not counted.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&changedRows](const QModelIndex& from) {
        changedRows.push_back(from.row());
    });
    QObject::connect(&model, &InventoryModel::brandsChanged, [&brandLists] { ++brandLists; });

    // A write-back updates the row in place, even when the new price would sort it elsewhere.
    VehicleRecord record = session.catalog().read(0);
    record[VehicleField::Marca] = "Renault";
    record[VehicleField::Precio] = "$ 99.000.000";
    session.writeBack(0, record);
    // Exactly one change notice, for the edited row alone.
    EXPECT_EQ(changedRows, std::vector<int>({0}));
    EXPECT_EQ(column(model, Col::Marca), QStringList({"Renault", "Mazda", "Kia"}));
    EXPECT_EQ(model.brands(), QStringList({"Kia", "Mazda", "Renault"}));
    EXPECT_EQ(brandLists, 1);
    // The words are matched against the new brand, so the edit reached the searched texts as well
    // as the cell.
    model.setFilterText("renault");
    EXPECT_EQ(codes(model), QStringList({"A-1"}));
    model.setFilterText("");
    model.sort(Col::Precio);
    EXPECT_EQ(codes(model), QStringList({"A-2", "A-3", "A-1"}));
    // Starts the count afresh, leaving out the filter changes made so far.
    resets = 0;

    // An appended record takes its place in the sort order, or stays hidden when the filter rejects it.
    VehicleRecord cheap;
    // With neither brand nor city, this record cannot match "kia" when it is used again below.
    cheap[VehicleField::Codigo] = "A-4";
    cheap[VehicleField::Precio] = "$ 500";
    cheap[VehicleField::Vendido] = "No";
    session.append(cheap);
    EXPECT_EQ(codes(model), QStringList({"A-4", "A-2", "A-3", "A-1"}));
    // It has the lowest price and so row 0, but it is the last record, number 3.
    EXPECT_EQ(model.recordAt(0), 3);
    model.setFilterText("kia");
    cheap[VehicleField::Codigo] = "A-5";
    session.append(cheap);
    EXPECT_EQ(codes(model), QStringList({"A-3"}));
    EXPECT_EQ(model.recordCount(), 5);
    // The hidden record exists, as the count of five shows, but has no row.
    EXPECT_EQ(model.rowOf(4), -1);
    model.setFilterText("");

    // A removal drops the row; later records move down one index.
    session.remove(1);
    // A-4 and A-5 both cost 500 and keep document order, followed by A-3 at 1,000 and A-1 at
    // 99,000,000.
    EXPECT_EQ(codes(model), QStringList({"A-4", "A-5", "A-3", "A-1"}));
    // A-4 was record 3 and A-3 record 2; with record 1 gone they are now 2 and 1, and both lookups
    // have to agree.
    EXPECT_EQ(model.recordAt(0), 2);
    EXPECT_EQ(model.rowOf(1), 2);
    EXPECT_EQ(model.recordCount(), 4);
    // The removed car was the last of its brand, so the brand leaves the list.
    EXPECT_EQ(model.brands(), QStringList({"Kia", "Renault"}));
    EXPECT_EQ(resets, 2); // the two filter changes only

    // A reload reads the file again: the edits in memory are gone.
    session.open();
    EXPECT_EQ(resets, 3);
    EXPECT_EQ(codes(model), QStringList({"A-1", "A-2", "A-3"}));
    EXPECT_EQ(model.brands(), QStringList({"Kia", "Mazda"}));
}

// What a record changed in the main window does to the list: its row stays put while the filter and the order
// stay, and the next filter change or sort judges it like every other record, whichever way the filter moves.
TEST_F(InventoryModelTest, AnEditedRecordIsJudgedAgainByTheNextFilter)
{
    struct Case
    {
        const char* name;
        // Runs before the edit and leaves the model in the state the case is about; filterAfter is
        // the step that must judge the record anew.
        std::function<void(InventoryModel&)> filterBefore;
        VehicleField field;
        QString value;
        std::function<void(InventoryModel&)> filterAfter;
        QStringList shown;
    };
    using Sold = InventoryModel::SoldChoice;
    // The edit goes to record 1, M-1, while K-1 stays as it is. In the first case M-1 is hidden as
    // sold, becomes available, and must appear when its brand is picked, although that choice only
    // narrows the filter. Searching just the rows shown before would miss it.
    const Case cases[] = {
        {"sold Mazda marked available, then the brand picked",
         [](InventoryModel& m) { m.setSoldChoice(Sold::Available); },
         VehicleField::Vendido,
         "No",
         [](InventoryModel& m) { m.setBrand(QStringLiteral("Mazda")); },
         {"M-1"}},
        {"brand changed to the typed one, then a word more",
         [](InventoryModel& m) { m.setFilterText("kia"); },
         VehicleField::Marca,
         "Kia",
         [](InventoryModel& m) { m.setFilterText("kia 2010"); },
         {"K-1", "M-1"}},
        {"brand changed to the picked one, then sold ones left out",
         [](InventoryModel& m) { m.setBrand(QStringLiteral("Kia")); },
         VehicleField::Marca,
         "Kia",
         [](InventoryModel& m) { m.setSoldChoice(Sold::Sold); },
         {"M-1"}},
        {"a shown record that stops matching goes at the next word",
         [](InventoryModel& m) { m.setFilterText("mazda"); },
         VehicleField::Marca,
         "Renault",
         [](InventoryModel& m) { m.setFilterText("mazda 2010"); },
         {}},
        {"a record edited before any word was typed, then the word",
         [](InventoryModel&) {},
         VehicleField::Marca,
         "Kia",
         [](InventoryModel& m) { m.setFilterText("kia"); },
         {"K-1", "M-1"}},
        {"a record edited after the words were cleared, then a word again",
         [](InventoryModel& m) {
             // Typing and clearing makes the model go through M-1 with its old brand. If texts
             // from that search were kept past the edit, the next word would not find it.
             m.setFilterText("mazda");
             m.setFilterText("");
         },
         VehicleField::Marca,
         "Kia",
         [](InventoryModel& m) { m.setFilterText("kia"); },
         {"K-1", "M-1"}},
        {"a hidden record that now matches comes with a sort",
         [](InventoryModel& m) { m.setFilterText("kia"); },
         VehicleField::Marca,
         "Kia",
         [](InventoryModel& m) { m.sort(Col::Codigo); },
         {"K-1", "M-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the file again and reloads the session, which undoes the edit of the case before.
        open({{.codigo = "K-1", .marca = "Kia"}, {.codigo = "M-1", .marca = "Mazda", .vendido = "Si"}});
        InventoryModel model(session, spanish);
        c.filterBefore(model);
        // The record is changed as a copy; the session and the model learn of it only through
        // writeBack.
        VehicleRecord mazda = session.catalog().read(1);
        mazda[c.field] = c.value;
        session.writeBack(1, mazda);
        c.filterAfter(model);
        EXPECT_EQ(codes(model), c.shown);
        EXPECT_EQ(model.rowCount(), c.shown.size());
        for (int row = 0; row < model.rowCount(); ++row) {
            // Row to record and back must return the same row, which catches lookup tables that no
            // longer fit together after a change.
            EXPECT_EQ(model.rowOf(model.recordAt(row)), row);
        }
    }
}

// After an edit the rows keep their places until the next sort or filter change, which shows them in sort order;
// a record added meanwhile takes its place among the rows that did not move.
TEST_F(InventoryModelTest, AnEditedPriceTakesItsPlaceAtTheNextFilterChange)
{
    open({{.codigo = "A", .precio = "$ 1.000"},
          {.codigo = "B", .precio = "$ 2.000"},
          {.codigo = "C", .precio = "$ 3.000"},
          {.codigo = "D", .precio = "$ 4.000"}});
    InventoryModel model(session, spanish);
    model.sort(Col::Precio);
    VehicleRecord a = session.catalog().read(0);
    // Between the prices of C and D, so A is now out of order in row 0, where it stays for the
    // moment.
    a[VehicleField::Precio] = "$ 3.500";
    session.writeBack(0, a);
    EXPECT_EQ(codes(model), QStringList({"A", "B", "C", "D"}));

    VehicleRecord added;
    added[VehicleField::Codigo] = "E";
    added[VehicleField::Precio] = "$ 2.500";
    added[VehicleField::Vendido] = "No";
    session.append(added);
    // E at 2,500 belongs between B at 2,000 and C at 3,000. A comparison with A, still on top at
    // 3,500, would put E first, so the row out of order must not guide the insertion.
    EXPECT_EQ(codes(model), QStringList({"A", "B", "E", "C", "D"}));

    // Every price contains "00", so no row is hidden; only the order changes, and A moves behind
    // C.
    model.setFilterText("00");
    EXPECT_EQ(codes(model), QStringList({"B", "E", "C", "A", "D"}));
    // Clearing the text must keep the new order and not return to the one before the edit.
    model.setFilterText("");
    EXPECT_EQ(codes(model), QStringList({"B", "E", "C", "A", "D"}));

    // Once the rows are in order again, a further record goes where it belongs.
    added[VehicleField::Codigo] = "F";
    // Between C at 3,000 and A at 3,500, so A counts again when a place is looked for.
    added[VehicleField::Precio] = "$ 3.200";
    session.append(added);
    EXPECT_EQ(codes(model), QStringList({"B", "E", "C", "F", "A", "D"}));
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.rowOf(model.recordAt(row)), row);
    }
}

} // namespace
