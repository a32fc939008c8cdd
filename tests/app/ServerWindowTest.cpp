#include "AppFixture.h"
#include "VehicleCatalog.h"
#include "frmConflicto.h"

#include <QDialogButtonBox>
#include <QStatusBar>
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
