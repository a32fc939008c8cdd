#include "AppFixture.h"
#include "InventoryModel.h"
#include "VehicleCatalog.h"
#include "frmConflicto.h"
#include "frmInventario.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>

namespace {

// Another desk's changes, as the server store hands them to the session, seen in the main window.
class ServerWindowTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        writeFile(catalogPath(),
                  catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Renault", ""}, {"A-3", "Kia", ""}}));
        startShown();
    }
    VehicleRecord withPrice(int index, const QString& price)
    {
        VehicleRecord record = session().catalog().read(index);
        record[VehicleField::Precio] = price;
        return record;
    }
    QString status() { return window().statusBar()->currentMessage(); }
    frmInventario& openInventory()
    {
        // The window remembers itself in the settings file: kept inside the test's folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder() + "/config"));
        trigger("mnuInventario");
        return *window().inventoryWindow();
    }
    static QTableView* table(frmInventario& inventory) { return inventory.findChild<QTableView*>("lstVehiculos"); }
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
};

TEST_F(ServerWindowTest, TheShownRecordFollowsAnotherDeskUnlessTheOperatorIsTypingIntoIt)
{
    click("btnNext");
    ASSERT_EQ(shownCode(), "A-2");
    session().applyChangeFromElsewhere(1, withPrice(1, "$ 5"));
    EXPECT_EQ(text("txtPrecio")->text(), "$ 5");

    text("txtColor")->setText("Lo que escribo");
    session().applyChangeFromElsewhere(1, withPrice(1, "$ 6"));
    EXPECT_EQ(text("txtColor")->text(), "Lo que escribo");
    EXPECT_EQ(text("txtPrecio")->text(), "$ 5");
    EXPECT_TRUE(status().contains(QStringLiteral("acaba de cambiar"))) << status().toStdString();
}

TEST_F(ServerWindowTest, RecordNumbersFollowVehiclesAddedAndDeletedElsewhere)
{
    click("btnNext");
    click("btnNext");
    ASSERT_EQ(shownCode(), "A-3");
    session().applyRemoveFromElsewhere(0);
    EXPECT_EQ(session().CurrentRecord, 1);
    EXPECT_EQ(shownCode(), "A-3");
    EXPECT_TRUE(window().windowTitle().contains(QStringLiteral("2 de 2"))) << window().windowTitle().toStdString();

    VehicleRecord added = session().catalog().read(0);
    added[VehicleField::Codigo] = QStringLiteral("A-4");
    session().applyAppendFromElsewhere(added);
    EXPECT_TRUE(window().windowTitle().contains(QStringLiteral("2 de 3")));

    // The shown vehicle deleted elsewhere: told, and its neighbour shown.
    session().applyRemoveFromElsewhere(1);
    EXPECT_EQ(shownCode(), "A-4");
    EXPECT_TRUE(status().contains(QStringLiteral("borró el vehículo"))) << status().toStdString();
}

TEST_F(ServerWindowTest, AnotherDesksVehiclesReachTheBrandListAndTheInventoryKeepingWhatIsTyped)
{
    frmInventario& inventory = openInventory();
    const QAbstractItemModel* rows = table(inventory)->model();
    ASSERT_EQ(rows->rowCount(), 3);
    auto* brands = control<QComboBox>("cboMarcas");
    brands->setEditText(QStringLiteral("Maz"));

    VehicleRecord added = session().catalog().read(0);
    added[VehicleField::Codigo] = QStringLiteral("A-4");
    added[VehicleField::Marca] = QStringLiteral("Subaru");
    session().applyAppendFromElsewhere(added);
    EXPECT_NE(brands->findText(QStringLiteral("Subaru")), -1);
    EXPECT_EQ(brands->currentText(), "Maz") << "what the operator typed stays";
    EXPECT_EQ(rows->rowCount(), 4);
    EXPECT_TRUE(window().windowTitle().contains(QStringLiteral("1 de 4"))) << window().windowTitle().toStdString();

    // A vehicle not shown changes brand: the list and its inventory row follow; the typing is left alone.
    VehicleRecord changed = session().catalog().read(2);
    changed[VehicleField::Marca] = QStringLiteral("Volvo");
    changed[VehicleField::Precio] = QStringLiteral("$ 9.999");
    session().applyChangeFromElsewhere(2, changed);
    EXPECT_NE(brands->findText(QStringLiteral("Volvo")), -1);
    EXPECT_EQ(brands->findText(QStringLiteral("Kia")), -1);
    EXPECT_EQ(brands->currentText(), "Maz");
    EXPECT_EQ(rows->index(rowOfCode(inventory, "A-3"), InventoryModel::Precio).data(), "$ 9.999");

    session().applyRemoveFromElsewhere(3);
    EXPECT_EQ(brands->findText(QStringLiteral("Subaru")), -1);
    EXPECT_EQ(rows->rowCount(), 3);
    EXPECT_TRUE(window().windowTitle().contains(QStringLiteral("1 de 3")));
}

TEST(frmConflictoTest, ShowsBothVersionsFieldByFieldAndReturnsTheChoice)
{
    VehicleRecord mine;
    VehicleRecord theirs;
    for (VehicleField field : VehicleRecord::fields()) {
        mine[field] = QStringLiteral("igual");
        theirs[field] = QStringLiteral("igual");
    }
    mine[VehicleField::Precio] = QStringLiteral("$ 10");
    theirs[VehicleField::Precio] = QStringLiteral("$ 12");
    theirs[VehicleField::Foto] = std::nullopt;

    for (const bool keepMine : {true, false}) {
        frmConflicto window(mine, theirs, QStringLiteral("luis@lote-norte"), QStringLiteral("2026-12-17T10:00:00Z"));
        QTableWidget* table = window.table();
        ASSERT_EQ(table->rowCount(), VehicleRecord::FieldCount);
        const int precio = static_cast<int>(VehicleField::Precio);
        EXPECT_EQ(table->item(precio, 1)->text(), "$ 10");
        EXPECT_EQ(table->item(precio, 2)->text(), "$ 12");
        EXPECT_TRUE(table->item(precio, 0)->font().bold());
        EXPECT_TRUE(table->item(static_cast<int>(VehicleField::Foto), 0)->font().bold());
        EXPECT_EQ(table->item(static_cast<int>(VehicleField::Foto), 2)->text(), "(sin dato)");
        EXPECT_FALSE(table->item(static_cast<int>(VehicleField::Marca), 0)->font().bold());

        const QString wanted = keepMine ? QStringLiteral("Conservar los &míos") : QStringLiteral("&Tomar los del otro puesto");
        QPushButton* button = nullptr;
        for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
            if (candidate->text() == wanted) {
                button = candidate;
            }
        }
        ASSERT_NE(button, nullptr);
        if (qEnvironmentVariableIsSet("TESMAR_SCREENSHOT")) {
            window.show();
            window.grab().save(qEnvironmentVariable("TESMAR_SCREENSHOT"));
        }
        button->click();
        EXPECT_EQ(window.keepMine(), keepMine);
    }
}

} // namespace
