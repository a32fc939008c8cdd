/*
 * Tests adding, deleting and cancelling vehicles in the main window. A click moves the window
 * between browse mode and new-record mode, and the tests then compare three places that can
 * differ: the boxes on screen, the session's document in memory and the file on disk. An edit goes
 * from the boxes to the document when the operator moves to another record or clicks New, and
 * reaches the file with a save. SetUp writes three vehicles, A-1 to A-3; a test that needs another
 * catalog replaces the file before startShown.
 */
#include "AppFixture.h"
#include "CGoXML.h"
#include "PhotoBox.h"
#include "TovrinButton.h"
#include "VehicleCatalog.h"

namespace {

class EditTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}, {"A-3", "Fiat", ""}}));
    }

    // The visible and enabled state of the controls that make up the window's mode.
    void expectMode(frmPrincipal::Mode mode)
    {
        const bool browse = mode == frmPrincipal::Mode::Browse;
        EXPECT_EQ(window().mode(), mode);
        EXPECT_EQ(control<QAbstractButton>("cmdNuevo")->isVisible(), browse);
        EXPECT_EQ(control<QAbstractButton>("btnBorrar")->isVisible(), browse);
        EXPECT_EQ(control<QAbstractButton>("btnGuardar")->isVisible(), !browse);
        EXPECT_EQ(control<QAbstractButton>("cmdCancelar")->isVisible(), !browse);
        EXPECT_EQ(control<QPushButton>("btnPrev")->isEnabled(), browse);
        EXPECT_EQ(control<QPushButton>("btnNext")->isEnabled(), browse);
        EXPECT_EQ(control<QToolBar>("Toolbar1")->isEnabled(), browse);
        EXPECT_EQ(control<QAction>("Save")->isEnabled(), browse);
        EXPECT_TRUE(control<QAction>("mnuExit")->isEnabled());
        EXPECT_TRUE(control<QAction>("mnuAbout")->isEnabled());
    }
};

TEST_F(EditTest, CommandButtonsAreHoverButtonsAtTheirPlaces)
{
    startShown();
    struct Case
    {
        const char* name;
        const char* caption;
        QPoint place; // pixels of the client area
    };
    const Case cases[] = {
        {"cmdNuevo", "&Nuevo", {288, 144}},
        {"btnBorrar", "&Borrar", {376, 144}},
        {"btnGuardar", "Guardar", {376, 144}},
        {"cmdCancelar", "&Cancelar", {464, 144}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = qobject_cast<TovrinButton*>(control<QAbstractButton>(c.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Caption(), c.caption);
        EXPECT_EQ(button->ButtonStyle(), 0);
        EXPECT_EQ(button->geometry(), QRect(c.place, QSize(81, 25)));
    }
}

TEST_F(EditTest, NewThenSaveAppendsTheFormAndStaysOnIt)
{
    startShown();
    expectMode(frmPrincipal::Mode::Browse);
    control<QDateEdit>("txtFecha")->setDate(QDate(2020, 7, 9));
    control<QComboBox>("cboPlaca")->setCurrentIndex(8);
    control<QCheckBox>("chkVendido")->setChecked(true);
    // Typed but not yet written to the document. Clicking New clears this box, so the text
    // survives only if New stores the shown record first; the end of the test checks that.
    text("txtClase")->setText("edit kept by New");

    click("cmdNuevo");
    expectMode(frmPrincipal::Mode::NewRecord);
    for (const char* name : {"txtCod", "txtClase", "txtFoto"}) {
        EXPECT_EQ(text(name)->text(), "") << name;
    }
    EXPECT_EQ(control<QPlainTextEdit>("txtAccesorios")->toPlainText(), "");
    EXPECT_EQ(control<QComboBox>("cboMarcas")->currentText(), "");
    // The box is emptied but its list of makes stays, one for each of the three vehicles.
    EXPECT_EQ(control<QComboBox>("cboMarcas")->count(), 3);
    EXPECT_EQ(control<QDateEdit>("txtFecha")->date(), QDate(2020, 7, 9)); // not a text box: kept

    text("txtCod")->setText("N-9");
    control<QComboBox>("cboMarcas")->setEditText("Škoda");
    control<QPlainTextEdit>("txtObservaciones")->setPlainText("línea 1\nlínea 2");
    click("btnGuardar");
    expectMode(frmPrincipal::Mode::Browse);
    // Indexes start at 0: the old records are 0 to 2, so the appended one is 3 and the count
    // becomes 4.
    EXPECT_EQ(session().CurrentRecord, 3);
    EXPECT_EQ(session().RecordCount, 4);
    EXPECT_EQ(shownCode(), "N-9"); // no redisplay after Save

    const VehicleRecord added = session().catalog().read(3);
    EXPECT_EQ(added[VehicleField::Codigo], "N-9");
    // Day first, without leading zeros: 9 July 2020, the date that New left in the box.
    EXPECT_EQ(added[VehicleField::Fecha], "9/7/2020");
    EXPECT_EQ(added[VehicleField::Marca], "Škoda");
    // The field is there and empty. A field with no value at all would not compare equal to "".
    EXPECT_EQ(added[VehicleField::Clase], "");
    EXPECT_EQ(added[VehicleField::Placa], "8");
    EXPECT_EQ(added[VehicleField::Observaciones], "línea 1\nlínea 2");
    EXPECT_EQ(added[VehicleField::Foto], "");
    EXPECT_EQ(added[VehicleField::Vendido], "Si");
    // New wrote the shown record back first, as a browse click does.
    const VehicleRecord before = session().catalog().read(0);
    EXPECT_EQ(before[VehicleField::Clase], "edit kept by New");
    EXPECT_EQ(before[VehicleField::Placa], "8");
    EXPECT_EQ(before[VehicleField::Vendido], "Si");

    click("btnNext"); // the new record is the last
    EXPECT_EQ(session().CurrentRecord, 3);
    click("btnPrev");
    EXPECT_EQ(shownCode(), "A-3");
}

// A saved record is shown without a redisplay, so this checks that the position is right as well:
// deleting has to take index 3, the new vehicle, and show A-3 at index 2.
TEST_F(EditTest, DeleteRightAfterSaveRemovesTheNewRecord)
{
    startShown();
    click("cmdNuevo");
    text("txtCod")->setText("N-9");
    click("btnGuardar");
    messages.answersToGive = {0};
    click("btnBorrar");
    EXPECT_EQ(session().RecordCount, 3);
    EXPECT_EQ(session().CurrentRecord, 2);
    EXPECT_EQ(shownCode(), "A-3");
}

TEST_F(EditTest, DeleteShowsTheRecordBeforeOrTheFirst)
{
    struct Case
    {
        int deleted;
        // One less than the deleted index, but not below 0. Deleting 2 shows 1; deleting 0 shows
        // index 0 again, which is now the former second record.
        qint16 shownIndex;
        const char* shownCode;
        std::vector<const char*> remaining;
    };
    const Case cases[] = {
        {0, 0, "A-2", {"A-2", "A-3"}},
        {1, 0, "A-1", {"A-1", "A-3"}},
        {2, 1, "A-2", {"A-1", "A-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        startShown();
        for (int i = 0; i < c.deleted; ++i) {
            click("btnNext");
        }
        // Left unwritten on the record about to go. If the delete stored the boxes after removing
        // it, this price would land on a neighbour, so the loop below looks for it in both
        // remaining records.
        text("txtPrecio")->setText("edit goes with the record");
        messages.answersToGive = {0};
        click("btnBorrar");
        EXPECT_EQ(session().CurrentRecord, c.shownIndex);
        EXPECT_EQ(session().RecordCount, 2);
        EXPECT_EQ(shownCode(), c.shownCode);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(documentCode(i), c.remaining[i]);
            EXPECT_NE(session().catalog().read(i)[VehicleField::Precio], "edit goes with the record");
        }
        // The deletion was never saved, so the next case starts again from the file's three
        // vehicles.
        program.reset();
    }
}

TEST_F(EditTest, DeleteAsksFirstAndCancelKeepsTheRecord)
{
    startShown();
    click("btnNext");
    click("btnBorrar"); // the recorder answers with the escape answer
    ASSERT_EQ(messages.questions.size(), 1u);
    const RecordingMessageBox::Question& asked = messages.questions[0];
    EXPECT_EQ(asked.text, "¿Borrar el vehículo «A-2 — Kia 2010»?");
    EXPECT_EQ(asked.answers, QStringList({"&Borrar", "&Cancelar"}));
    EXPECT_EQ(asked.defaultAnswer, 1); // Enter does not delete
    EXPECT_EQ(asked.escapeAnswer, 1);
    EXPECT_EQ(session().RecordCount, 3);
    EXPECT_EQ(session().CurrentRecord, 1);
    EXPECT_EQ(documentCode(1), "A-2");
    EXPECT_EQ(shownCode(), "A-2");
}

TEST_F(EditTest, DeletingTheLastRecordLeavesAnEmptyWindow)
{
    // Replaces the three vehicles from SetUp before the window opens.
    writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}}));
    startShown();
    messages.answersToGive = {0};
    click("btnBorrar");
    EXPECT_EQ(session().RecordCount, 0);
    // With no records left the index is 0, not -1, so an index of 0 alone does not mean that there
    // is a record to read.
    EXPECT_EQ(session().CurrentRecord, 0);
    EXPECT_EQ(shownCode(), "");
    EXPECT_EQ(control<QComboBox>("cboMarcas")->count(), 0);
}

TEST_F(EditTest, CancelAbandonsOnlyTheNewVehicleAndShowsTheRecordBefore)
{
    // Kept to show at the end that cancelling wrote nothing to disk.
    const QByteArray file = readFile(catalogPath());
    startShown();
    text("txtPrecio")->setText("$ 5");
    click("btnNext"); // the edit is now in the document
    click("btnNext");
    messages.answersToGive = {0};
    click("btnBorrar"); // A-3 goes; A-2 is shown
    // New stores the shown record before clearing the boxes, which is how this edit outlives the
    // cancel. Going back to the file instead would lose it, the new price and the deletion.
    text("txtColor")->setText("Violeta"); // typed, not yet written back
    click("cmdNuevo");
    text("txtCod")->setText("abandoned");
    click("cmdCancelar");

    expectMode(frmPrincipal::Mode::Browse);
    EXPECT_EQ(control<QAbstractButton>("cmdNuevo")->text(), "&Nuevo");
    // Every unsaved change is still in the document, and nothing reached the file.
    EXPECT_EQ(session().CurrentRecord, 1);
    EXPECT_EQ(session().RecordCount, 2);
    EXPECT_EQ(shownCode(), "A-2");
    EXPECT_EQ(text("txtColor")->text(), "Violeta");
    EXPECT_EQ(session().catalog().read(0)[VehicleField::Precio], "$ 5");
    EXPECT_EQ(session().catalog().read(1)[VehicleField::Color], "Violeta");
    EXPECT_EQ(session().catalog().count(), 2);
    EXPECT_TRUE(window().isWindowModified());
    EXPECT_EQ(readFile(catalogPath()), file);
    EXPECT_EQ(messages.questions.size(), 1u); // only the delete's own question

    // The kept changes reach the file with the toolbar's save.
    trigger("Save");
    // A second session on the same folder reads the file afresh, so these values cannot come from
    // the window's own document.
    CatalogSession reread(folder());
    ASSERT_TRUE(reread.open());
    EXPECT_EQ(reread.catalog().count(), 2);
    EXPECT_EQ(reread.catalog().read(0)[VehicleField::Precio], "$ 5");
    EXPECT_EQ(reread.catalog().read(1)[VehicleField::Color], "Violeta");
}

TEST_F(EditTest, CancelOnAnEmptyCatalogLeavesAnEmptyWindow)
{
    writeFile(catalogPath(), catalogXml({}));
    startShown();
    click("cmdNuevo");
    text("txtCod")->setText("abandoned");
    click("cmdCancelar");
    expectMode(frmPrincipal::Mode::Browse);
    EXPECT_EQ(shownCode(), "");
    EXPECT_EQ(session().catalog().count(), 0);
    // There was no shown record to store and nothing was added, so New and Cancel together leave
    // no change to save.
    EXPECT_FALSE(window().isWindowModified());
}

TEST_F(EditTest, WithoutADocumentSaveAppendsNothingAndReturnsToBrowse_error)
{
    // The window still opens with its catalog missing and even enters new-record mode. The save
    // then has nowhere to append to: it must not create a file, and it has to say so.
    QFile::remove(catalogPath());
    startShown();
    click("cmdNuevo");
    text("txtCod")->setText("N-1");
    click("btnGuardar");
    expectMode(frmPrincipal::Mode::Browse);
    EXPECT_EQ(session().CurrentRecord, -2);
    EXPECT_EQ(session().RecordCount, -1);
    EXPECT_FALSE(QFile::exists(catalogPath()));
    // The operator is told, as the toolbar's save tells: the typed vehicle is in no catalog.
    ASSERT_EQ(messages.messages.size(), 2u); // the first one is the start's report of the missing file
    EXPECT_EQ(messages.messages[1].title, "Guardar");
    EXPECT_TRUE(messages.messages[1].text.contains("No hay un catálogo abierto"))
        << messages.messages[1].text.toStdString();
    EXPECT_TRUE(messages.messages[1].text.contains(catalogPath()));
}

} // namespace
