/*
 * Drives the main window's toolbar and menu: saving, publishing, exiting and the about box. Every
 * test starts from the two-record catalog written in SetUp() or from one it writes itself, makes
 * edits through the widgets and then compares the window, the file on disk and what the fixture
 * recorded. Exits, publishings, opened pages and questions are counted or stored, so a test can go
 * on after an "exit". An edit travels from the form to the document and from there to the file,
 * and the window's modified mark covers both steps. For modal windows the reaction is queued
 * before the action that blocks.
 */
#include "AppFixture.h"
#include "ClickLabel.h"
#include "TovrinButton.h"
#include "frmAbout.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QtTest/QTest>

namespace {

class ToolbarTest : public AppFixture
{
protected:
    // The catalog must exist before the program starts. Record 0 is A-1 and record 1 is A-2, the
    // indexes the tests below rely on.
    void SetUp() override
    {
        AppFixture::SetUp();
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}}));
    }
};

TEST_F(ToolbarTest, SavePutsTheShownEditIntoTheFile)
{
    startShown();
    click("btnNext");
    text("txtPrecio")->setText("$ 9.999");
    trigger("Save");
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(publishings, 0);

    // A second session opened from the folder reads the file, so a value that stayed in the
    // program's memory would not satisfy these checks.
    CatalogSession reread(folder());
    ASSERT_TRUE(reread.open());
    EXPECT_EQ(reread.catalog().read(1)[VehicleField::Precio], "$ 9.999");
    EXPECT_EQ(reread.catalog().read(0)[VehicleField::Codigo], "A-1");
}

TEST_F(ToolbarTest, NetSavesBeforeThePublishingFormOpens)
{
    startShown();
    text("txtPrecio")->setText("$ 7");
    QByteArray fileWhenPublishing;
    // Copies the file at the moment of publishing. Reading it after trigger() could not tell
    // whether the save came before the form or after it.
    onPublish = [&] { fileWhenPublishing = readFile(catalogPath()); };
    trigger("Net");
    EXPECT_EQ(publishings, 1);
    EXPECT_TRUE(fileWhenPublishing.contains("<Precio>$ 7</Precio>")) << fileWhenPublishing.toStdString();
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ToolbarTest, NetOpensThePublishingFormModalAndKeepsItWhileHidden)
{
    // The form's settings live in the user's configuration folder: keep the test's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder() + "/config"));
    realPublishingForm = true;
    startShown();
    struct Seen
    {
        QString title;
        QString user;
    };
    std::vector<Seen> seen;
    // Queues what the operator does with the next form: it runs inside the modal loop that
    // trigger("Net") enters. button and typedUser are copied because this function has returned by
    // then. A null button means the window's close box.
    const auto closeWith = [&](const char* button, const QString& typedUser) {
        QTimer::singleShot(0, [&, button, typedUser] {
            QWidget* form = QApplication::activeModalWidget();
            // A failed ASSERT inside a lambda leaves the lambda and not the test; the later check
            // that seen has three entries catches a showing that went unrecorded.
            ASSERT_NE(form, nullptr);
            auto* user = form->findChild<QLineEdit*>("txtUsuario");
            ASSERT_NE(user, nullptr);
            // The user is read before the new one is typed, so each entry shows what the previous
            // showing left: "tesmarcar" first, then the typed "operador", then "tesmarcar" again
            // because "otro" went away with the closed form.
            seen.push_back({form->windowTitle(), user->text()});
            user->setText(typedUser);
            if (button != nullptr) {
                form->findChild<QAbstractButton*>(button)->click();
            } else {
                form->close();
            }
        });
    };
    closeWith("cmdCerrar", "operador");
    trigger("Net"); // returns once the form is hidden
    closeWith(nullptr, "otro");
    trigger("Net"); // hidden, not unloaded: the typed user is still there; then closed with its close box
    closeWith("cmdCerrar", "x");
    // Deletes the closed form now. Just this event type is delivered, so the handler queued on the
    // line above stays pending until the next form is open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    trigger("Net"); // closed: built afresh from the settings
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Conexión Web");
    EXPECT_EQ(seen[0].user, "tesmarcar");
    EXPECT_EQ(seen[1].user, "operador");
    EXPECT_EQ(seen[2].user, "tesmarcar");
    EXPECT_TRUE(messages.messages.empty());
}

// The form offers to publish the web site, ticked once the dealer's data names the dealer (the operator not having
// chosen yet), read at each showing.
TEST_F(ToolbarTest, NetOffersTheWebSiteOnceTheDealerHasAName)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder() + "/config"));
    realPublishingForm = true;
    startShown();
    std::vector<std::pair<bool, bool>> seen; // enabled, ticked
    // cmdCerrar merely hides the form, so the second look meets the same form object and passes
    // only if the dealer's data is read again at that showing.
    const auto look = [&] {
        QTimer::singleShot(0, [&] {
            QWidget* form = QApplication::activeModalWidget();
            ASSERT_NE(form, nullptr);
            auto* box = form->findChild<QCheckBox*>("chkSitio");
            ASSERT_NE(box, nullptr);
            seen.emplace_back(box->isEnabled(), box->isChecked());
            form->findChild<QAbstractButton*>("cmdCerrar")->click();
        });
        trigger("Net");
    };
    look();
    // Written while the program runs, between the two showings, without a restart.
    writeFile(folder() + QStringLiteral("/sitio.ini"), "[concesionario]\nnombre=Autos del Valle\n");
    look();
    // The box can be used both times; what the dealer's name changes is the tick.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}}));
}

TEST_F(ToolbarTest, AFailedSaveWarnsAndDoesNotPublish_error)
{
    // Nowhere to write, and a catalog the operator made read-only: refused whoever runs the test.
    for (const bool readOnlyFile : {false, true}) {
        SCOPED_TRACE(readOnlyFile ? "read-only file" : "no folder");
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}}));
        const QByteArray file = readFile(catalogPath());
        // The fixture's records outlast a pass, and the checks below expect exactly one message in
        // each.
        messages = {};
        publishings = 0;
        startShown();
        text("txtPrecio")->setText("$ 7");
        // The obstacle is set up after startShown(), so loading succeeds and the failure belongs
        // to the save alone.
        if (readOnlyFile) {
            ASSERT_TRUE(QFile::setPermissions(catalogPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else {
            ASSERT_TRUE(QDir(folder()).removeRecursively());
        }
        trigger("Net");
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].title, "Guardar Datos");
        EXPECT_TRUE(messages.messages[0].text.startsWith("El catálogo no se guardó."))
            << messages.messages[0].text.toStdString();
        EXPECT_TRUE(messages.messages[0].text.contains(catalogPath()));
        EXPECT_EQ(publishings, 0);
        if (readOnlyFile) {
            EXPECT_EQ(readFile(catalogPath()), file);
            // The save must not get its way by lifting the protection: the file is still without
            // write permission for its owner.
            EXPECT_FALSE(QFileInfo(catalogPath()).permissions() & QFile::WriteOwner);
        }
        // The program is ended before the folder is put back; the next pass needs the folder to
        // write its catalog and then starts a new program.
        program.reset();
        QDir().mkpath(folder());
    }
}

TEST_F(ToolbarTest, ExitWithNothingUnsavedEndsAtOnce)
{
    startShown();
    const QByteArray file = readFile(catalogPath());
    // windowTitle() returns the raw title with its "[*]" placeholder, where Qt draws the modified
    // mark when there is one. Record 0 is shown to the operator as "1".
    EXPECT_EQ(window().windowTitle(), "[*]Administración de Vehículos — 1 de 2");
    EXPECT_FALSE(window().isWindowModified());
    click("btnNext"); // browsing an untouched record changes nothing
    trigger("mnuExit");
    // The fixture counts the exit instead of ending the process, so the same window can be asked
    // to exit three times in this test.
    EXPECT_EQ(exits, 1);

    click("cmdNuevo"); // the menu works in new-record mode too; an untouched new record is nothing to lose
    trigger("mnuExit");
    EXPECT_EQ(exits, 2);

    window().close();
    EXPECT_EQ(exits, 3);
    EXPECT_TRUE(messages.questions.empty());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(readFile(catalogPath()), file);
}

TEST_F(ToolbarTest, BrowsingTheSampleCatalogLeavesNothingUnsaved)
{
    const QByteArray sample = readFile(QStringLiteral(TESMAR_SOURCE_DIR "/assets/tesmar.xml"));
    ASSERT_FALSE(sample.isEmpty());
    // Two locales, because a value formatted or parsed by locale could come back from the form
    // different from the stored text and pass for an edit.
    for (const QLocale& locale :
         {QLocale(QLocale::Spanish, QLocale::Spain), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(locale.name().toStdString());
        writeFile(catalogPath(), sample);
        exits = 0;
        startShown(locale);
        // One click more than there are records. From record 0 the last is reached after
        // RecordCount - 1 clicks, so the final two also try the button at the end of the catalog.
        for (int i = 0; i <= session().RecordCount; ++i) {
            click("btnNext");
        }
        click("btnPrev");
        EXPECT_FALSE(window().isWindowModified());
        trigger("mnuExit");
        EXPECT_EQ(exits, 1);
        EXPECT_TRUE(messages.questions.empty());
        program.reset();
    }
}

TEST_F(ToolbarTest, TitleIsMarkedWhileTheFormOrTheDocumentDiffersFromTheFile)
{
    startShown();
    QLineEdit* precio = text("txtPrecio");
    const QString saved = precio->text();
    precio->setText("$ 1");
    EXPECT_TRUE(window().isWindowModified());
    // The mark depends on comparing values and not on the field having been touched, so typing the
    // old text back clears it.
    precio->setText(saved); // back as it was
    EXPECT_FALSE(window().isWindowModified());
    // Typed into the brand list's own box: the list's text counts, keystroke by keystroke.
    auto* marca = control<QComboBox>("cboMarcas");
    const QString brand = marca->currentText();
    QTest::keyClicks(marca->lineEdit(), "x");
    EXPECT_TRUE(window().isWindowModified());
    QTest::keyClick(marca->lineEdit(), Qt::Key_Backspace);
    // Makes sure Backspace really restored the text; otherwise the next check would fail for a
    // reason that has nothing to do with the mark.
    ASSERT_EQ(marca->currentText(), brand);
    EXPECT_FALSE(window().isWindowModified());

    // From here the change is followed through its stages: in the form, in the document after
    // btnNext, in the file after Save. The mark goes out at the last stage.
    control<QCheckBox>("chkVendido")->setChecked(true);
    EXPECT_TRUE(window().isWindowModified());
    click("btnNext"); // the change is in the document now, not yet in the file
    EXPECT_TRUE(window().isWindowModified());
    trigger("Save");
    EXPECT_FALSE(window().isWindowModified());

    click("cmdNuevo");
    // The emptied form of a new record differs from the vehicle shown before, yet it counts as
    // unmodified until something is entered.
    EXPECT_FALSE(window().isWindowModified());
    text("txtCod")->setText("N-1");
    EXPECT_TRUE(window().isWindowModified());
    click("btnGuardar");
    EXPECT_TRUE(window().isWindowModified()); // appended to the document only
    click("cmdNuevo");
    click("cmdCancelar"); // the vehicle appended before stays in the document, still unsaved
    EXPECT_TRUE(window().isWindowModified());
    trigger("Save");
    EXPECT_FALSE(window().isWindowModified());
}

TEST_F(ToolbarTest, ExitWithUnsavedChangesAsksOnEveryPath)
{
    // The values are positions in the list of answers offered: 0 "&Guardar", 1 "&No guardar", 2
    // "Cancelar". They serve both as the reply given and as the expected default and escape
    // answers, so the order must follow the dialog's.
    enum Answer
    {
        Save,
        DontSave,
        Cancel
    };
    enum Path
    {
        Menu,
        CtrlXInATextBox,
        CloseBox
    };
    // One row per way out and answer. Expected results are written out instead of derived, so a
    // mistaken rule in the program is not repeated in the test.
    struct Case
    {
        Path path;
        Answer answer;
        bool newRecord; // a vehicle being entered instead of an edit of the shown one
        // Cancelling is what keeps the program running; both other answers leave it, with or
        // without the edit in the file.
        bool exits;
        bool fileHasTheEdit;
    };
    // clang-format off
    const Case cases[] = {
        {Menu,            Save,     false, true,  true},
        {Menu,            DontSave, false, true,  false},
        {Menu,            Cancel,   false, false, false},
        {CtrlXInATextBox, Save,     false, true,  true},
        {CtrlXInATextBox, DontSave, false, true,  false},
        {CtrlXInATextBox, Cancel,   false, false, false},
        {CloseBox,        Save,     false, true,  true},
        {CloseBox,        DontSave, false, true,  false},
        {CloseBox,        Cancel,   false, false, false},
        {Menu,            Save,     true,  true,  true},
        {CloseBox,        DontSave, true,  true,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path " << c.path << ", answer " << c.answer << ", new " << c.newRecord);
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}}));
        exits = 0;
        messages = {};
        startShown();
        if (c.newRecord) {
            click("cmdNuevo");
            text("txtCod")->setText("N-1");
        }
        QLineEdit* precio = text("txtPrecio");
        precio->setText("$ 5");
        EXPECT_TRUE(window().isWindowModified());

        // The reply must be waiting before the exit is triggered, because the question is asked
        // during that call.
        messages.answersToGive = {c.answer};
        if (c.path == Menu) {
            trigger("mnuExit");
        } else if (c.path == CloseBox) {
            window().close();
        } else {
            // Keyboard focus and window shortcuts need an active window, and activation may take
            // some turns of the event loop.
            QApplication::setActiveWindow(&window());
            ASSERT_TRUE(waitFor([this] { return window().isActiveWindow(); }));
            precio->setFocus();
            // With the whole text selected, a Ctrl+X taken as "cut" would empty the field, so the
            // unchanged "$ 5" proves the key went to the exit.
            precio->selectAll();
            QTest::keyClick(precio, Qt::Key_X, Qt::ControlModifier);
            EXPECT_EQ(precio->text(), "$ 5"); // not cut
        }

        ASSERT_EQ(messages.questions.size(), 1u);
        const RecordingMessageBox::Question& asked = messages.questions[0];
        EXPECT_EQ(asked.text, "¿Guardar los cambios en el catálogo antes de salir?");
        EXPECT_EQ(asked.answers, QStringList({"&Guardar", "&No guardar", "Cancelar"}));
        EXPECT_EQ(asked.defaultAnswer, Save);
        EXPECT_EQ(asked.escapeAnswer, Cancel);
        EXPECT_EQ(exits, c.exits ? 1 : 0);
        // The window goes away in one case, an exit through its close box. After Menu with Save
        // the exit is merely counted and the window stays; after CloseBox with Cancel the closing
        // was refused.
        EXPECT_EQ(window().isVisible(), !c.exits || c.path != CloseBox);
        const QByteArray file = readFile(catalogPath());
        EXPECT_EQ(file.contains("<Precio>$ 5</Precio>"), c.fileHasTheEdit);
        if (c.newRecord) {
            // The vehicle being entered is added before the save; the record shown before New is untouched.
            CatalogSession reread(folder());
            ASSERT_TRUE(reread.open());
            // Two vehicles to begin with, a third when the new one was saved.
            EXPECT_EQ(reread.catalog().count(), c.fileHasTheEdit ? 3 : 2);
            EXPECT_EQ(reread.catalog().read(0)[VehicleField::Codigo], "A-1");
            // The "$ 5" was typed into the new record, so the first vehicle must still have the
            // price it was written with.
            EXPECT_EQ(reread.catalog().read(0)[VehicleField::Precio], "$ 20.000.000");
        }
        if (!c.exits) {
            EXPECT_EQ(precio->text(), "$ 5");
            EXPECT_TRUE(window().isWindowModified());
        }
        EXPECT_TRUE(messages.messages.empty());
        // Ends this program before the next pass writes a fresh catalog and starts another.
        program.reset();
    }
}

TEST_F(ToolbarTest, ExitSavingAFileThatCannotBeWrittenStays_error)
{
    startShown();
    text("txtPrecio")->setText("$ 5");
    ASSERT_TRUE(QDir(folder()).removeRecursively()); // nowhere to write, whoever runs the test
    // Position 0 is "Guardar", as in the table of the test above.
    messages.answersToGive = {0};
    trigger("mnuExit");
    // A failed save calls off the exit, and the edit stays marked as unsaved, so the operator can
    // still rescue it.
    EXPECT_EQ(exits, 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith("El catálogo no se guardó."));
    EXPECT_TRUE(window().isWindowModified());
}

TEST_F(ToolbarTest, CtrlXExitsFromEverywhereAndShiftDeleteCuts)
{
    startShown();
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(waitFor([this] { return window().isActiveWindow(); }));

    QLineEdit* precio = text("txtPrecio");
    const QString price = precio->text();
    precio->setFocus();
    precio->selectAll();
    // Ctrl+X is taken by the exit, so Shift+Delete is the key for cutting that remains, and it
    // must not end the program.
    QTest::keyClick(precio, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(precio->text(), "");
    EXPECT_EQ(exits, 0);
    precio->setText(price); // nothing unsaved again: Ctrl+X ends at once

    // Text boxes, the brand's and the date's edit fields, a multi-line box and a button.
    QWidget* places[] = {precio,
                         control<QComboBox>("cboMarcas"),
                         control<QDateEdit>("txtFecha"),
                         control<QPlainTextEdit>("txtAccesorios"),
                         control<QPushButton>("btnNext")};
    for (QWidget* place : places) {
        SCOPED_TRACE(place->objectName().toStdString());
        // Compared with the count before each key: one press must give exactly one exit, even if
        // both the field and the window could react to it.
        const int before = exits;
        place->setFocus();
        // The key goes to whichever widget holds the focus, as real typing does; for a composite
        // such as the date field that need not be the widget named in the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(exits, before + 1);
    }
    // The first place had its price in reach of a cut, so this confirms that none happened.
    EXPECT_EQ(precio->text(), price);
    EXPECT_TRUE(messages.questions.empty());
}

TEST_F(ToolbarTest, AboutBoxHidesOnAcceptAndIsRebuiltAfterClosing)
{
    startShown();
    frmAbout* first = nullptr;
    // Queued before the trigger, since mnuAbout returns only when the box is no longer open. The
    // pointer is kept in first for comparison afterwards.
    QTimer::singleShot(0, [&] {
        first = window().aboutBox();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        auto* message = first->findChild<ClickLabel*>("lblMensaje");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text().split("\r\n").size(), 4);
        EXPECT_TRUE(message->text().startsWith("Administrador de Autos\r\nTorvane\r\n"));
        auto* version = first->findChild<QLabel*>("lblVersion");
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->text(), "Versión " TESMAR_PROJECT_VERSION);
        // The message works as a link. The page it opens is recorded in openedUrls and checked
        // after the box has gone.
        QTest::mouseClick(message, Qt::LeftButton);
        auto* accept = qobject_cast<TovrinButton*>(first->findChild<QAbstractButton*>("TovrinButton1"));
        ASSERT_NE(accept, nullptr);
        EXPECT_EQ(accept->Caption(), "&Aceptar");
        EXPECT_EQ(accept->ButtonStyle(), 3);
        accept->click();
    });
    trigger("mnuAbout");
    ASSERT_NE(first, nullptr);
    // Accepting hides the box but keeps the object, so the same pointer is expected here and at
    // the next showing.
    EXPECT_EQ(window().aboutBox(), first);
    EXPECT_FALSE(first->isVisible());
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0], frmAbout::developerPage());

    QTimer::singleShot(0, [&] {
        EXPECT_EQ(window().aboutBox(), first); // hidden, not unloaded: shown again as it was
        first->close();
    });
    trigger("mnuAbout");
    // Closing, unlike accepting, destroys the box. The deletion may wait for the event loop, hence
    // waitFor().
    EXPECT_TRUE(waitFor([this] { return window().aboutBox() == nullptr; }));

    QTimer::singleShot(0, [&] {
        // Compared with null and not with first: the former object is gone, and a new one may
        // happen to get the same address.
        EXPECT_NE(window().aboutBox(), nullptr);
        window().aboutBox()->findChild<QAbstractButton*>("TovrinButton1")->click();
    });
    trigger("mnuAbout");
}

} // namespace
