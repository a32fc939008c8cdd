/*
 * Drives the inventory list and the main window together with key presses, clicks and menu
 * actions, and checks what each does to the other and to the session. A test writes a catalog
 * file, starts the program on it, opens the list and then compares the list, the main window's
 * title and fields, and the records held by the session. A choice in the list makes the main
 * window write back the record it shows before it moves, and changes to the catalog come back to
 * the list's rows, counter and selection. The catalog file has to exist before the program starts.
 */
#include "AppFixture.h"
#include "InventoryModel.h"
#include "VehicleCatalog.h"
#include "frmInventario.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QTableView>
#include <QTest>

namespace {

// Rows are mostly looked up by vehicle code, because filtering, sorting and deleting change the
// row at which a record stands.
class InventoryWindowTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The window remembers itself in the settings file: keep it inside the test's folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder() + "/config"));
    }

    // Starts the program on codes A-1 to A-count, with the brands repeating every three cars and
    // only A-2 marked as sold. The expected counts in the tests follow from this pattern. A failed
    // assertion in here ends this helper only; the calling test goes on.
    void startWithCars(int count)
    {
        std::vector<TestVehicle> cars;
        const char* brands[] = {"Toyota", "Kia", "Mazda"};
        for (int i = 0; i < count; ++i) {
            // For i = 4 the code is A-5 and 4 % 3 = 1 picks Kia, unsold. For i = 1 it is A-2, also
            // a Kia, but sold.
            cars.push_back({QStringLiteral("A-%1").arg(i + 1), brands[i % 3], "", i == 1 ? "Si" : "No"});
        }
        writeFile(catalogPath(), catalogXml(cars));
        startShown();
        // Activation is settled by the window system some time after the request, so the helper
        // waits for it before a test relies on focus.
        QApplication::setActiveWindow(&window());
        ASSERT_TRUE(waitFor([this] { return window().isActiveWindow(); }));
    }

    // Goes through the menu action as the operator would, then asks the main window for the window
    // it holds. The reference belongs to the running program: after a restart it has to be fetched
    // again.
    frmInventario& openInventory()
    {
        trigger("mnuInventario");
        frmInventario* inventory = window().inventoryWindow();
        EXPECT_NE(inventory, nullptr);
        return *inventory;
    }
    static QTableView* table(frmInventario& inventory) { return inventory.findChild<QTableView*>("lstVehiculos"); }
    static QLineEdit* filter(frmInventario& inventory) { return inventory.findChild<QLineEdit*>("txtBuscar"); }
    static QString count(frmInventario& inventory) { return inventory.findChild<QLabel*>("lblCuenta")->text(); }
    // The code shown in the selected row of the list.
    static QString selectedCode(frmInventario& inventory)
    {
        // Asking for the code column gives one index per selected row, and its data is the code
        // itself. When the selection is not exactly one row, the result is a text such as "<0
        // rows>", so a failed comparison tells how many there were.
        const QModelIndexList rows = table(inventory)->selectionModel()->selectedRows(InventoryModel::Codigo);
        return rows.size() == 1 ? rows.front().data().toString() : QStringLiteral("<%1 rows>").arg(rows.size());
    }
    // Searches the rows as the list shows them at this moment. The result is -1 when the filter
    // hides the code or the record is gone, and it holds only until the next filter, sort or
    // catalog change.
    static int rowOfCode(frmInventario& inventory, const QString& code)
    {
        const QAbstractItemModel* model = table(inventory)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, InventoryModel::Codigo).data().toString() == code) {
                return row;
            }
        }
        return -1;
    }
    void pressInMainWindow(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to a text field, since the record keys have to work while the operator is
        // typing in one.
        QTest::keyClick(text("txtCod"), static_cast<Qt::Key>(key), modifiers);
    }
};

TEST_F(InventoryWindowTest, MenuAndToolbarOpenOneWindowBesideTheMainWindow)
{
    startWithCars(3);
    const QList<QAction*> entries = control<QMenu>("mnuFile")->actions();
    const qsizetype exitAt = entries.indexOf(control<QAction>("mnuExit"));
    ASSERT_GT(exitAt, 0);
    const qsizetype inventoryAt = entries.indexOf(control<QAction>("mnuInventario"));
    // A missing entry has index -1, which would pass the comparison with the exit entry below;
    // this check rules that out.
    EXPECT_GE(inventoryAt, 0);
    EXPECT_LT(inventoryAt, exitAt);
    EXPECT_EQ(exitAt, entries.size() - 1);
    EXPECT_EQ(control<QAction>("mnuInventario")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    const QList<QAction*> tools = control<QToolBar>("Toolbar1")->actions();
    EXPECT_EQ(tools.indexOf(control<QAction>("Inventory")), tools.indexOf(control<QAction>("Net")) + 1);

    // The window is made on first use, so there is none before the menu entry is triggered.
    EXPECT_EQ(window().inventoryWindow(), nullptr);
    frmInventario& inventory = openInventory();
    EXPECT_TRUE(inventory.isVisible());
    EXPECT_FALSE(inventory.isModal());
    EXPECT_EQ(inventory.windowTitle(), "Inventario");
    EXPECT_EQ(count(inventory), "3 de 3 vehículos");
    EXPECT_EQ(selectedCode(inventory), "A-1");
    // A widget has focus only in the active window, and the window system may not have activated
    // this one yet. The check therefore counts only once the window is active.
    EXPECT_TRUE(filter(inventory)->hasFocus() || !inventory.isActiveWindow());

    // The toolbar button has to bring back the window already open, so the address is compared and
    // not just the presence of a window.
    trigger("Inventory");
    EXPECT_EQ(window().inventoryWindow(), &inventory);
}

TEST_F(InventoryWindowTest, TheFotosColumnCountsEachGalleryAndFollowsTheGalleryWindow)
{
    // The generated records carry no gallery. The insertion before the first closing tag gives A-1
    // three pictures and leaves A-2 with none.
    QByteArray xml = catalogXml({{"A-1", "Toyota", ""}, {"A-2", "Kia", ""}});
    xml.insert(xml.indexOf("</Vehiculo>"),
               "<Galeria><Imagen>a.jpg</Imagen><Imagen>b.jpg</Imagen><Imagen>c.jpg</Imagen></Galeria>");
    writeFile(catalogPath(), xml);
    startShown();
    frmInventario& inventory = openInventory();
    QTableView* list = table(inventory);
    const QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->columnCount(), InventoryModel::ColumnCount);
    EXPECT_EQ(model->headerData(InventoryModel::Fotos, Qt::Horizontal).toString(), "Fotos");
    EXPECT_FALSE(list->isColumnHidden(InventoryModel::Fotos));
    EXPECT_EQ(model->index(rowOfCode(inventory, "A-1"), InventoryModel::Fotos).data().toString(), "3");
    // A vehicle without gallery pictures shows an empty cell, not a zero.
    EXPECT_EQ(model->index(rowOfCode(inventory, "A-2"), InventoryModel::Fotos).data().toString(), "");
    // The variable both turns the picture on and names the file it is saved to; a normal run skips
    // this.
    if (qEnvironmentVariableIsSet("TESMAR_SCREENSHOT")) {
        inventory.resize(1100, 300);
        inventory.grab().save(qEnvironmentVariable("TESMAR_SCREENSHOT"));
    }
    // What the gallery window does to a record's photos.
    ASSERT_TRUE(session().setGallery(1, {"k.jpg"}));
    // Records count from zero, so record 1 is A-2. Its cell goes from empty to "1" without the
    // list being opened again.
    EXPECT_EQ(model->index(rowOfCode(inventory, "A-2"), InventoryModel::Fotos).data().toString(), "1");
}

TEST_F(InventoryWindowTest, ChoosingARowWritesTheShownRecordBackThenShowsIt)
{
    startWithCars(5);
    frmInventario& inventory = openInventory();
    // The new price stays only in the field for now, so finding it in the catalog later proves
    // that the jump wrote it back.
    text("txtPrecio")->setText("$ 7.777");

    // Type the words, Enter in the filter line: the first listed row is shown.
    filter(inventory)->setText("mazda");
    // The lower-case word has to match "Mazda". Of five cars only A-3 has that brand, as the next
    // one would be A-6.
    EXPECT_EQ(count(inventory), "1 de 5 vehículos");
    QTest::keyClick(filter(inventory), Qt::Key_Return);
    EXPECT_EQ(shownCode(), "A-3");
    // The session counts from zero: A-3 is record 2, while the title would call it 3.
    EXPECT_EQ(session().CurrentRecord, 2);
    EXPECT_EQ(session().catalog().read(0)[VehicleField::Precio], "$ 7.777");
    EXPECT_TRUE(inventory.isVisible());

    // The row of the record written back shows its new text at once.
    filter(inventory)->clear();
    EXPECT_EQ(table(inventory)->model()->index(rowOfCode(inventory, "A-1"), InventoryModel::Precio).data(), "$ 7.777");
    // The selection stays with the record shown in the main window, even though clearing the
    // filter gives that record another row.
    EXPECT_EQ(selectedCode(inventory), "A-3");

    // Double click, then Enter in the list.
    QTableView* list = table(inventory);
    QApplication::processEvents(); // the list lays its rows out after the filter changed
    const QRect cell = list->visualRect(list->model()->index(rowOfCode(inventory, "A-5"), InventoryModel::Marca));
    // A double click arrives after the press and release of its first click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    // The rectangle is in viewport coordinates, so the mouse events go to the viewport; sent to
    // the table itself they would be off by the size of the headers.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(shownCode(), "A-5");
    list->setCurrentIndex(list->model()->index(rowOfCode(inventory, "A-2"), 0));
    // Key_Enter is the key of the number pad and Key_Return the main one. Both have to choose the
    // row.
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(shownCode(), "A-2");
    // The "[*]" is Qt's placeholder for the mark of a modified window; windowTitle() returns it as
    // it was set, so it is part of the expected text.
    EXPECT_EQ(window().windowTitle(), "[*]Administración de Vehículos — 2 de 5");
}

TEST_F(InventoryWindowTest, NewRecordModeRefusesTheJumpAndSavingSelectsTheNewRow)
{
    startWithCars(3);
    frmInventario& inventory = openInventory();
    click("cmdNuevo");
    text("txtCod")->setText("Z-9");
    EXPECT_EQ(window().windowTitle(), "[*]Administración de Vehículos — nuevo");

    // Row 2 is a listed record other than the new one, so Return here asks the main window to
    // leave the record being typed.
    table(inventory)->setCurrentIndex(table(inventory)->model()->index(2, 0));
    QTest::keyClick(table(inventory), Qt::Key_Return);
    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ(messages.notices.size(), 1u);
    EXPECT_EQ(messages.notices[0].title, "Inventario");
    EXPECT_EQ(window().mode(), frmPrincipal::Mode::NewRecord);
    EXPECT_EQ(text("txtCod")->text(), "Z-9");
    // The new record is not part of the catalog until it is saved, so there are still three.
    EXPECT_EQ(session().catalog().count(), 3);

    // Saving appends Z-9 as the fourth record and shows it. The open list has to pick up the row,
    // the count and the selection by itself.
    click("btnGuardar");
    EXPECT_EQ(count(inventory), "4 de 4 vehículos");
    EXPECT_EQ(selectedCode(inventory), "Z-9");
    EXPECT_EQ(window().windowTitle(), "[*]Administración de Vehículos — 4 de 4");
}

TEST_F(InventoryWindowTest, ListFollowsDeleteAndReload)
{
    startWithCars(4);
    frmInventario& inventory = openInventory();
    filter(inventory)->setText("a-3");
    QTest::keyClick(filter(inventory), Qt::Key_Return);
    filter(inventory)->clear();
    // Leaves an unsaved change in the record about to be deleted, so the delete has to work on an
    // edited record and still land on A-2.
    text("txtColor")->setText("Violeta");

    messages.answersToGive = {0}; // "Borrar"
    click("btnBorrar");           // A-3 goes; the record before it is shown
    EXPECT_EQ(count(inventory), "3 de 3 vehículos");
    EXPECT_EQ(rowOfCode(inventory, "A-3"), -1);
    EXPECT_EQ(shownCode(), "A-2");
    EXPECT_EQ(selectedCode(inventory), "A-2");

    // New, then Cancel keeps the delete and goes back to the record shown before.
    click("cmdNuevo");
    click("cmdCancelar");
    EXPECT_EQ(count(inventory), "3 de 3 vehículos");
    EXPECT_EQ(selectedCode(inventory), "A-2");

    // Reopening the file (as a restore does) brings the deleted record back and the list is read again.
    program->Main();
    // The delete had not reached the file, so reading it again gives all four. Reopening also
    // starts at the first record, which moves the selection from A-2 to A-1.
    EXPECT_EQ(count(inventory), "4 de 4 vehículos");
    EXPECT_NE(rowOfCode(inventory, "A-3"), -1);
    EXPECT_EQ(selectedCode(inventory), "A-1");
    EXPECT_EQ(window().windowTitle(), "[*]Administración de Vehículos — 1 de 4");
}

TEST_F(InventoryWindowTest, SoldChoiceAndBrandNarrowTheList)
{
    startWithCars(6);
    frmInventario& inventory = openInventory();
    // Only A-2 is sold, which leaves one of six here and the other five under the opposite choice.
    inventory.findChild<QRadioButton*>("optVendidos")->click();
    EXPECT_EQ(count(inventory), "1 de 6 vehículos");
    inventory.findChild<QRadioButton*>("optDisponibles")->click();
    EXPECT_EQ(count(inventory), "5 de 6 vehículos");
    QComboBox* brand = inventory.findChild<QComboBox*>("cboMarca");
    ASSERT_EQ(brand->count(), 4); // every brand, then the three of the catalog
    brand->setCurrentIndex(brand->findText("Kia"));
    EXPECT_EQ(count(inventory), "1 de 6 vehículos"); // A-5; A-2 is sold
    EXPECT_EQ(selectedCode(inventory), "A-5");
    inventory.findChild<QRadioButton*>("optTodos")->click();
    // Index 0 is the entry for every brand. Both restrictions have to be lifted before the six
    // cars are listed again.
    brand->setCurrentIndex(0);
    EXPECT_EQ(count(inventory), "6 de 6 vehículos");
}

TEST_F(InventoryWindowTest, RecordKeysBrowseLikeTheArrowsAndTheTitleCounts)
{
    startWithCars(3);
    EXPECT_EQ(window().windowTitle(), "[*]Administración de Vehículos — 1 de 3");
    text("txtCiudad")->setText("Tunja");

    struct Step
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* code;
    };
    // The steps form one walk: each starts from the record where the one before ended, so their
    // order matters. It begins and ends on A-1.
    const Step steps[] = {
        {Qt::Key_PageUp, Qt::NoModifier, "A-1"}, // stays on the first
        {Qt::Key_PageDown, Qt::NoModifier, "A-2"},
        {Qt::Key_End, Qt::ControlModifier, "A-3"},
        {Qt::Key_PageDown, Qt::NoModifier, "A-3"}, // stays on the last
        {Qt::Key_Home, Qt::ControlModifier, "A-1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.code);
        pressInMainWindow(step.key, step.modifiers);
        EXPECT_EQ(shownCode(), step.code);
        // The record number counts from zero and the title from one: record 0 reads "1 de 3".
        EXPECT_EQ(window().windowTitle(),
                  QStringLiteral("[*]Administración de Vehículos — %1 de 3").arg(session().CurrentRecord + 1));
    }
    // The first key wrote the shown record back, as the arrows do.
    EXPECT_EQ(session().catalog().read(0)[VehicleField::Ciudad], "Tunja");

    click("cmdNuevo");
    // The same keys must do nothing while a new record is being typed. The walk above ended on
    // record 0, and that is where the session has to stay, with no record added.
    for (const Step& step : steps) {
        pressInMainWindow(step.key, step.modifiers);
    }
    EXPECT_EQ(session().CurrentRecord, 0);
    EXPECT_EQ(session().catalog().count(), 3);
}

TEST_F(InventoryWindowTest, EmptyCatalogHasNothingToListOrBrowse)
{
    writeFile(catalogPath(), "<Catalogo/>");
    startShown();
    // Without records the title carries no position at all, rather than "0 de 0".
    EXPECT_EQ(window().windowTitle(), "[*]Administración de Vehículos");
    frmInventario& inventory = openInventory();
    EXPECT_EQ(count(inventory), "0 de 0 vehículos");
    QTest::keyClick(filter(inventory), Qt::Key_Return);
    pressInMainWindow(Qt::Key_End, Qt::ControlModifier);
    pressInMainWindow(Qt::Key_PageDown);
    // The current record is 0 here too, so that number alone does not mean that a record exists;
    // the catalog's count tells.
    EXPECT_EQ(session().CurrentRecord, 0);
    EXPECT_EQ(session().catalog().count(), 0);
    EXPECT_TRUE(messages.notices.empty());
}

TEST_F(InventoryWindowTest, RemembersSizeColumnWidthsAndSortColumn)
{
    startWithCars(3);
    {
        // The reference lives in its own block because the program that holds the window is
        // destroyed further down.
        frmInventario& inventory = openInventory();
        inventory.resize(700, 380);
        table(inventory)->setColumnWidth(InventoryModel::Marca, 151);
        table(inventory)->sortByColumn(InventoryModel::Precio, Qt::DescendingOrder);
        // Closing comes before the settings file is read, as the values checked below have to be
        // in it by then.
        inventory.close();
    }
    const QSettings settings(folder() + "/config/tesmar/tesmar.ini", QSettings::IniFormat);
    EXPECT_EQ(settings.value("inventario/tamano").toSize(), QSize(700, 380));
    EXPECT_EQ(settings.value("inventario/columna_orden").toInt(), InventoryModel::Precio);

    // A new start opens the window as it was left.
    program.reset();
    startShown();
    frmInventario& again = openInventory();
    EXPECT_EQ(again.size(), QSize(700, 380));
    EXPECT_EQ(table(again)->columnWidth(InventoryModel::Marca), 151);
    // The model's order and the arrow in the header are separate states in Qt, so both are checked
    // after the restart.
    EXPECT_EQ(again.model().sortColumn(), InventoryModel::Precio);
    EXPECT_EQ(again.model().sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(table(again)->horizontalHeader()->sortIndicatorSection(), InventoryModel::Precio);
}

TEST_F(InventoryWindowTest, DownGoesFromTheWordsIntoTheList)
{
    startWithCars(6);
    frmInventario& inventory = openInventory();
    // Focus can be checked only in the active window, so the list is activated and waited for
    // first.
    QApplication::setActiveWindow(&inventory);
    ASSERT_TRUE(waitFor([&inventory] { return inventory.isActiveWindow(); }));
    filter(inventory)->setFocus();
    QTest::keyClicks(filter(inventory), "mazda");
    EXPECT_EQ(count(inventory), "2 de 6 vehículos");

    // Down from the filter line moves the focus and keeps the first match, A-3. Only the next
    // Down, now pressed in the list, goes on to A-6.
    QTest::keyClick(filter(inventory), Qt::Key_Down);
    EXPECT_TRUE(table(inventory)->hasFocus());
    EXPECT_EQ(selectedCode(inventory), "A-3");
    QTest::keyClick(table(inventory), Qt::Key_Down);
    EXPECT_EQ(selectedCode(inventory), "A-6");
    QTest::keyClick(table(inventory), Qt::Key_Return);
    EXPECT_EQ(shownCode(), "A-6");

    // With nothing listed, Down leaves the cursor where it is.
    filter(inventory)->setFocus();
    // No car contains this word, so the list is empty and there is no row for the focus to go to.
    filter(inventory)->setText("ninguno");
    QTest::keyClick(filter(inventory), Qt::Key_Down);
    EXPECT_TRUE(filter(inventory)->hasFocus());
}

TEST_F(InventoryWindowTest, AChoiceBringsTheMainWindowUpWhenTheListCoversIt)
{
    startWithCars(3);
    frmInventario& inventory = openInventory();
    // Puts the list on the main window's top left corner so that it covers it.
    inventory.move(window().frameGeometry().topLeft());
    QApplication::setActiveWindow(&inventory);
    // The main window was active after the start. Without waiting for the list to take over, the
    // last check could pass before anything had happened.
    ASSERT_TRUE(waitFor([&inventory] { return inventory.isActiveWindow(); }));

    table(inventory)->setCurrentIndex(table(inventory)->model()->index(rowOfCode(inventory, "A-2"), 0));
    QTest::keyClick(table(inventory), Qt::Key_Return);
    EXPECT_EQ(shownCode(), "A-2");
    EXPECT_TRUE(waitFor([this] { return window().isActiveWindow(); }));
}

TEST_F(InventoryWindowTest, ColumnsFitTheirTextsUnlessTheOperatorSizedThem)
{
    std::vector<TestVehicle> cars;
    for (int i = 0; i < 40; ++i) {
        cars.push_back({QStringLiteral("A-%1").arg(i + 10), "Kia", ""});
    }
    // The longest brand stands in the last of 41 rows, so a fit that measured only the first rows
    // would leave its column too narrow.
    cars.push_back({"Z-1", "Mercedes-Benz Sprinter", "", "No", "2003-01-14"});
    writeFile(catalogPath(), catalogXml(cars));
    startShown();
    {
        frmInventario& inventory = openInventory();
        QTableView* list = table(inventory);
        const QFontMetrics metrics(list->font());
        EXPECT_GT(list->columnWidth(InventoryModel::Marca), metrics.horizontalAdvance("Mercedes-Benz Sprinter"));
        // A heading may be wider than the texts under it, so the column has to fit the heading as
        // well.
        EXPECT_GT(list->columnWidth(InventoryModel::Codigo), metrics.horizontalAdvance("Código"));
        // The upper bound shows that a column with short texts gets a narrow width of its own and
        // not one common to the whole table.
        EXPECT_LT(list->columnWidth(InventoryModel::Placa), metrics.horizontalAdvance("Kilometraje"));
        list->setColumnWidth(InventoryModel::Ciudad, 33);
        inventory.close();
    }
    const QSettings settings(folder() + "/config/tesmar/tesmar.ini", QSettings::IniFormat);
    QStringList widths = settings.value("inventario/anchos_columnas").toStringList();
    // The list keeps one entry for each column, in column order, which lets an entry be found by
    // its column number.
    ASSERT_EQ(widths.size(), InventoryModel::ColumnCount);
    EXPECT_EQ(widths[InventoryModel::Ciudad], "33");
    widths.removeAt(InventoryModel::Ciudad);
    // Columns the operator did not size are stored as empty texts, so with the entry for Ciudad
    // taken out the rest must join to nothing. A single stored width would show up here.
    EXPECT_EQ(widths.join(QString()), QString());
}

} // namespace
