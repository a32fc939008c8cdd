/*
 * Drives the main window through its buttons and keys and checks how records are shown and written
 * back. Moving to another record first stores the controls in the document in memory, then fills
 * them from the record moved to. The tests therefore compare up to three places: the controls, the
 * document and the catalog file. Records count from 0, and several tests rely on the order of the
 * clicks, because a record's edits reach the document only when the window browses.
 */
#include "AppFixture.h"
#include "CGoXML.h"
#include "PhotoBox.h"
#include "VehicleCatalog.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QtTest/QTest>

namespace {

class BrowseTest : public AppFixture
{
protected:
    // Gives no value when the record lacks the element, which a comparison with "" tells apart
    // from an empty element.
    std::optional<QString> documentField(int i, VehicleField field)
    {
        return session().CatalogDoc().ReadNode(VehicleCatalog::fieldPath(i, field));
    }
};

TEST_F(BrowseTest, BrowsingWritesTheShownRecordBackAndStopsAtBothEnds)
{
    writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}, {"A-3", "Fiat", ""}}));
    const QByteArray file = readFile(catalogPath());
    startShown();

    // Changes the control alone; the document gets the price with the click that follows.
    text("txtPrecio")->setText("$ 1");
    click("btnPrev"); // previous on record 0: written back, shown again
    EXPECT_EQ(session().CurrentRecord, 0);
    EXPECT_EQ(text("txtPrecio")->text(), "$ 1");
    EXPECT_EQ(documentField(0, VehicleField::Precio), "$ 1");

    click("btnNext");
    click("btnNext");
    EXPECT_EQ(shownCode(), "A-3");
    control<QComboBox>("cboMarcas")->setEditText("Fiat Uno");
    // There is no record 3, so the window stays on record 2 but still writes it back and fills the
    // controls again.
    click("btnNext"); // next on the last record
    EXPECT_EQ(session().CurrentRecord, 2);
    EXPECT_EQ(control<QComboBox>("cboMarcas")->currentText(), "Fiat Uno");
    // The brand written back is in the list from this display on.
    EXPECT_NE(control<QComboBox>("cboMarcas")->findText("Fiat Uno"), -1);

    click("btnPrev");
    click("btnPrev");
    EXPECT_EQ(text("txtPrecio")->text(), "$ 1");
    EXPECT_EQ(readFile(catalogPath()), file); // browsing never writes the file
}

TEST_F(BrowseTest, BrandListHoldsEachBrandOnceInFirstOccurrenceOrder)
{
    writeFile(catalogPath(),
              catalogXml({{"1", "Renault", ""}, {"2", "Chevrolet", ""}, {"3", "Renault", ""}, {"4", "CHEVROLET", ""}}));
    startShown();
    QComboBox* brands = control<QComboBox>("cboMarcas");
    // Four vehicles give three entries: the second Renault is dropped, while Chevrolet and
    // CHEVROLET differ in case and both stay.
    ASSERT_EQ(brands->count(), 3);
    EXPECT_EQ(brands->itemText(0), "Renault");
    EXPECT_EQ(brands->itemText(1), "Chevrolet");
    EXPECT_EQ(brands->itemText(2), "CHEVROLET");
    EXPECT_EQ(brands->currentText(), "Renault"); // the shown record's brand, not the list's first item
}

TEST_F(BrowseTest, SoldBoxIsClearOnlyForAnExactNo)
{
    const std::pair<const char*, bool> cases[] = {{"No", false}, {"Si", true}, {"no", true}, {"", true}, {"x", true}};
    std::vector<TestVehicle> vehicles;
    for (const auto& [vendido, checked] : cases) {
        // The sold text serves as the code too; the photo is left empty.
        vehicles.push_back({vendido, "Kia", "", vendido});
    }
    writeFile(catalogPath(), catalogXml(vehicles));
    startShown();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(control<QCheckBox>("chkVendido")->isChecked(), cases[i].second);
        click("btnNext");
        // The click wrote the box back, so the document now holds one of two texts: "no", "" and
        // "x" have all become "Si". On the last record the click moves nowhere but writes just the
        // same.
        EXPECT_EQ(documentField(i, VehicleField::Vendido), cases[i].second ? "Si" : "No");
    }
}

TEST_F(BrowseTest, SoldBoxTogglesOnAClickAnywhereInItsArea)
{
    writeFile(catalogPath(), catalogXml({{"A-1", "Kia", ""}}));
    startShown();
    QCheckBox* sold = control<QCheckBox>("chkVendido");
    // With this size the centre is at (16, 12) and the far corner at (32, 24).
    ASSERT_EQ(sold->size(), QSize(33, 25));
    // Its centre and its far corner lie outside the small square the caption-less box draws.
    for (const QPoint at : {sold->rect().center(), QPoint(sold->width() - 1, sold->height() - 1)}) {
        SCOPED_TRACE(at.x());
        // Read anew for each point, since the first click leaves the box toggled for the second.
        const bool before = sold->isChecked();
        QTest::mouseClick(sold, Qt::LeftButton, {}, at);
        EXPECT_NE(sold->isChecked(), before);
    }
}

TEST_F(BrowseTest, MissingFieldsShowEmptyAndAreNotCreated)
{
    // The first record has a date, a plate and a sold mark, so anything left over from it would be
    // seen on the second, which has nothing but a code.
    writeFile(catalogPath(),
              "<Catalogo>" + vehicleXml({"A-1", "Kia", "", "Si", "2010-05-06", "7"}).toUtf8() +
                  "<Vehiculo><Codigo>B-2</Codigo></Vehiculo></Catalogo>");
    startShown();
    click("btnNext");
    EXPECT_EQ(shownCode(), "B-2");
    EXPECT_EQ(text("txtClase")->text(), "");
    EXPECT_EQ(control<QComboBox>("cboMarcas")->currentText(), "");
    EXPECT_EQ(control<QComboBox>("cboPlaca")->currentIndex(), -1);
    // Blank and clear, not what the record before showed: the operator would read another car's date.
    EXPECT_EQ(control<QDateEdit>("txtFecha")->text().trimmed(), "");
    // A missing Vendido leaves the box clear, whereas an element that is present but empty ticks
    // it.
    EXPECT_FALSE(control<QCheckBox>("chkVendido")->isChecked());

    // Leaving B-2 writes it back; its blank controls must not add elements, so Codigo stays the
    // one field found.
    click("btnPrev");
    for (VehicleField field : VehicleRecord::fields()) {
        SCOPED_TRACE(VehicleRecord::elementName(field).toStdString());
        EXPECT_EQ(session().CatalogDoc().NodeCount(VehicleCatalog::fieldPath(1, field)),
                  field == VehicleField::Codigo ? 1 : 0);
    }
}

TEST_F(BrowseTest, TextsTheControlsCannotShowAreShownBlankAndSurviveAnUntouchedWriteBack)
{
    // Each after a record with a date and a plate, which must not show through.
    const std::vector<TestVehicle> vehicles = {{"A-0", "Kia", "", "No", "2010-05-06", "7"},
                                               {"A-1", "Kia", "", "No", "1500-06-01", "5"}, // outside the range
                                               {"A-2", "Kia", "", "No", "pronto", "AB"},
                                               {"A-3", "Kia", "", "No", "", "12"},
                                               {"A-4", "Kia", "", "No", "2003-01-14", ""}};
    writeFile(catalogPath(), catalogXml(vehicles));
    startShown();
    for (int i = 1; i < 5; ++i) {
        // Each click also writes back the record being left, untouched. After the loop records 1
        // to 3 have been through that and record 4 is shown.
        click("btnNext");
        SCOPED_TRACE(i);
        // Record 4 has a date the control can show; what is blank there is its plate.
        if (i < 4) {
            EXPECT_EQ(control<QDateEdit>("txtFecha")->text().trimmed(), "");
        }
        // Of these plates just "5" can be shown; "AB", "12" and the empty one leave the box blank.
        EXPECT_EQ(control<QComboBox>("cboPlaca")->currentText(), i == 1 ? "5" : "");
    }
    // The blank date's calendar opens on this month.
    QDateEdit* fecha = control<QDateEdit>("txtFecha");
    // Back to record 3, whose date is empty.
    click("btnPrev");
    QTest::mouseClick(fecha, Qt::LeftButton, {}, QPoint(fecha->width() - 4, fecha->height() / 2)); // the arrow
    ASSERT_TRUE(waitFor([fecha] { return fecha->calendarWidget()->isVisible(); }));
    EXPECT_EQ(fecha->calendarWidget()->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(fecha->calendarWidget()->monthShown(), QDate::currentDate().month());
    // Escape closes the calendar without a choice, so the date must still be blank.
    QTest::keyClick(fecha->calendarWidget(), Qt::Key_Escape);
    EXPECT_EQ(fecha->text().trimmed(), "");
    // Blank controls must not wipe what they could not show: record 1 still holds "1500-06-01" and
    // record 2 still holds "pronto" and "AB".
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(documentField(i, VehicleField::Fecha), vehicles[static_cast<std::size_t>(i)].fecha);
        EXPECT_EQ(documentField(i, VehicleField::Placa), vehicles[static_cast<std::size_t>(i)].placa);
    }

    // Once the operator chooses, the choice is written.
    control<QComboBox>("cboPlaca")->setCurrentIndex(4);
    control<QDateEdit>("txtFecha")->setDate(QDate(2024, 2, 29));
    // Leaving record 3 is what writes the two choices.
    click("btnPrev");
    EXPECT_EQ(documentField(3, VehicleField::Placa), "4");
    // A chosen date is written in day/month/year form without padding, unlike the 2003-01-14 form
    // the test catalogs use.
    EXPECT_EQ(documentField(3, VehicleField::Fecha), "29/2/2024");
}

TEST_F(BrowseTest, PhotoFollowsTheShownRecord)
{
    writePhoto("uno.jpg", {300, 400});
    writeFile(catalogPath(), catalogXml({{"A-1", "Kia", "uno.jpg"}, {"A-2", "Kia", ""}, {"A-3", "Kia", "falta.jpg"}}));
    startShown();
    PhotoBox* image = control<PhotoBox>("Image1");
    EXPECT_TRUE(image->hasPicture());
    EXPECT_TRUE(image->stretch());
    // The 300 by 400 picture is stretched to the box, which is almost square, and does not resize
    // it.
    EXPECT_EQ(image->sizeTwips(), QSizeF(2475, 2500));
    // The two buttons take turns: cmdBorrar shows with a picture, cmdPicture without one.
    EXPECT_FALSE(control<QPushButton>("cmdBorrar")->isHidden());

    click("btnNext");
    EXPECT_FALSE(image->hasPicture());
    EXPECT_EQ(image->sizeTwips(), QSizeF(2475, 2500)); // an empty box keeps its size
    EXPECT_FALSE(control<QPushButton>("cmdPicture")->isHidden());
    EXPECT_TRUE(control<QPushButton>("cmdBorrar")->isHidden());

    click("btnNext"); // the named file is missing: no picture, the name stays
    EXPECT_FALSE(image->hasPicture());
    EXPECT_EQ(text("txtFoto")->text(), "falta.jpg");
    // A name whose file is missing counts as no picture, so one can still be picked.
    EXPECT_FALSE(control<QPushButton>("cmdPicture")->isHidden());
}

TEST_F(BrowseTest, APhotoNameThatIsNotABareFileNameNamesNoPhoto_error)
{
    // Real pictures outside the photo folder that the names would reach if joined.
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(folder() + "/fuera.jpg", "JPG"));
    }
    // This also creates the photo folder, so "../fuera.jpg" joined to it would lead to the real
    // picture above.
    writePhoto("dentro.jpg", {40, 30});
    const QString absolute = QDir::toNativeSeparators(folder() + "/fuera.jpg");
    writeFile(catalogPath(),
              catalogXml({{"A-1", "Kia", "../fuera.jpg"}, {"A-2", "Kia", absolute}, {"A-3", "Kia", "dentro.jpg"}}));
    startShown();
    for (const char* code : {"A-1", "A-2"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(shownCode(), code);
        EXPECT_FALSE(control<PhotoBox>("Image1")->hasPicture());
        EXPECT_FALSE(control<QPushButton>("cmdPicture")->isHidden());
        // Removing does not reach outside the photo folder either.
        click("cmdBorrar");
        EXPECT_TRUE(QFile::exists(folder() + "/fuera.jpg"));
        // The name is cleared from the record although no file was deleted.
        EXPECT_EQ(text("txtFoto")->text(), "");
        click("btnNext");
    }
    // The same kind of picture under a bare name does show, so it is the form of the two names
    // before that was refused.
    EXPECT_TRUE(control<PhotoBox>("Image1")->hasPicture());
}

TEST_F(BrowseTest, WithAnEmptyCatalogNextMovesToMinusOne)
{
    writeFile(catalogPath(), "<Catalogo/>");
    startShown();
    // With no records the last position is 0 - 1 = -1, and Next ends there; Prev then returns to
    // 0.
    click("btnNext");
    EXPECT_EQ(session().CurrentRecord, -1);
    click("btnPrev");
    EXPECT_EQ(session().CurrentRecord, 0);
    // Neither click may write the blank controls back as a new vehicle.
    EXPECT_EQ(session().CatalogDoc().XML().contains("Vehiculo"), false);
}

TEST_F(BrowseTest, RecordKeysMoveThroughTheTextOfTheMultiLineBoxesAndBrowseElsewhere)
{
    writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}, {"A-3", "Fiat", ""}}));
    startShown();
    // A widget reports keyboard focus only while its window is active, so the waits for hasFocus
    // below depend on this.
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(waitFor([this] { return window().isActiveWindow(); }));
    click("btnNext"); // record 1, so that a browse either way would show

    QString notes;
    // Eighty lines leave room for a page down to move the cursor. The last line break leaves an
    // empty line at the end, where "fin" is typed.
    for (int line = 1; line <= 80; ++line) {
        notes += QStringLiteral("línea %1\n").arg(line);
    }
    for (const char* name : {"txtAccesorios", "txtObservaciones"}) {
        SCOPED_TRACE(name);
        auto* box = control<QPlainTextEdit>(name);
        box->setPlainText(notes);
        box->setFocus();
        ASSERT_TRUE(waitFor([box] { return box->hasFocus(); }));
        // Starts from the end so that Ctrl+Home has somewhere to go.
        box->moveCursor(QTextCursor::End);

        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(box->textCursor().position(), 0);
        QTest::keyClick(box, Qt::Key_PageDown);
        EXPECT_GT(box->textCursor().position(), 0);
        QTest::keyClick(box, Qt::Key_PageUp);
        EXPECT_EQ(box->textCursor().position(), 0);
        // Typing after Ctrl+End goes at the end of the notes.
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(box, "fin");
        EXPECT_EQ(box->toPlainText(), notes + "fin");
        // Still record 1: had one of the keys reached the window's browsing, another code would be
        // shown.
        EXPECT_EQ(shownCode(), "A-2");
        EXPECT_EQ(session().CurrentRecord, 1);
    }

    // In a one-line box the same keys browse the records, as before.
    QLineEdit* ciudad = text("txtCiudad");
    ciudad->setFocus();
    ASSERT_TRUE(waitFor([ciudad] { return ciudad->hasFocus(); }));
    QTest::keyClick(ciudad, Qt::Key_PageDown);
    EXPECT_EQ(shownCode(), "A-3");
    // The notes typed in record 1 went back with it.
    EXPECT_EQ(documentField(1, VehicleField::Observaciones), notes + "fin");
    // Goes from record 2 straight to record 0; a single step back would show A-2.
    QTest::keyClick(ciudad, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(shownCode(), "A-1");
}

} // namespace
