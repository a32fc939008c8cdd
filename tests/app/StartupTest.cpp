/*
 * Exercises how the program starts: with a good catalog, without one, with a malformed or empty
 * one, with the sample copied in, and with more records than the window can reach. Each test
 * prepares the files first, because start() loads the catalog, and then looks at the window, the
 * session counters and the recorded messages. Errors and notices are recorded in separate lists,
 * so a test can require one and rule out the other. Where something happens after start() has
 * returned, the test turns the event loop with waitFor() or processEvents().
 */
#include "AppFixture.h"
#include "PhotoBox.h"
#include "VehicleCatalog.h"
#include "frmSplash.h"

#include <QCoreApplication>
#include <QImage>

namespace {

// Adds two helpers to the fixture: access to the recorded notices, and the check shared by the
// three tests that end up with no record to show.
class StartupTest : public AppFixture
{
protected:
    const std::vector<RecordingMessageBox::Message>& notices() const { return messages.notices; }

    // The window's designed contents: what it shows when there is no record to show.
    void expectDesignedContents()
    {
        for (const char* name : {"txtCod", "txtClase", "txtPrecio", "txtFoto"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(text(name)->text(), "");
        }
        EXPECT_EQ(control<QDateEdit>("txtFecha")->date(), QDate(2003, 1, 14));
        EXPECT_FALSE(control<QCheckBox>("chkVendido")->isChecked());
        EXPECT_EQ(control<QComboBox>("cboMarcas")->count(), 0);
        EXPECT_EQ(control<QComboBox>("cboPlaca")->currentIndex(), -1);
        EXPECT_FALSE(control<PhotoBox>("Image1")->hasPicture());
        // isHidden() tells whether the button itself was hidden, even while its window is not on
        // screen. isVisible() would be false for both buttons behind the splash and could not tell
        // them apart.
        EXPECT_FALSE(control<QPushButton>("cmdPicture")->isHidden());
        EXPECT_TRUE(control<QPushButton>("cmdBorrar")->isHidden());
    }
};

TEST_F(StartupTest, ShowsRecordZeroBehindTheSplashThenTheWindow)
{
    writePhoto("uno.jpg", {400, 300});
    writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", "uno.jpg"}, {"A-2", "Kia", ""}, {"A-3", "Mazda", ""}}));
    start(QLocale(QLocale::Spanish, QLocale::Spain), 50);

    // The checks from here to the first waitFor() describe the state behind the splash; they must
    // stay ahead of it, because waiting lets the window appear.
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_NE(program->splash(), nullptr);
    EXPECT_TRUE(program->splash()->isVisible());
    EXPECT_FALSE(window().isVisible());
    // Record 0 is already in the hidden window, with its photo and the brand list.
    EXPECT_EQ(shownCode(), "A-1");
    EXPECT_EQ(session().CurrentRecord, 0);
    EXPECT_EQ(session().RecordCount, 3);
    // Three records but two entries: the brand list holds Mazda once although A-1 and A-3 both
    // have it.
    EXPECT_EQ(control<QComboBox>("cboMarcas")->count(), 2);
    EXPECT_TRUE(control<PhotoBox>("Image1")->hasPicture());
    EXPECT_TRUE(control<QPushButton>("cmdPicture")->isHidden());

    ASSERT_TRUE(waitFor([this] { return window().isVisible(); }));
    // The splash is waited for separately, as it may still exist for a moment after the window has
    // become visible.
    EXPECT_TRUE(waitFor([this] { return program->splash() == nullptr; }));
}

TEST_F(StartupTest, ClosingTheSplashEarlyShowsTheWindowAtOnce)
{
    writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}}));
    start();
    ASSERT_NE(program->splash(), nullptr);
    ASSERT_FALSE(window().isVisible());

    program->splash()->close();
    // Checked without turning the event loop: closing the splash must show the window within the
    // close() call itself.
    EXPECT_TRUE(window().isVisible());
    // The splash object outlives close(), so its timer can still be asked. A timer left running
    // would fire later for a window that is already shown.
    EXPECT_FALSE(program->splash()->timer().isActive());
    EXPECT_TRUE(waitFor([this] { return program->splash() == nullptr; }));
}

TEST_F(StartupTest, AFirstStartCopiesTheSampleAndSaysSoOnce)
{
    QTemporaryDir sample;
    ASSERT_TRUE(sample.isValid());
    // Has to be set before start(), which does the copying when the operator's folder has no
    // catalog yet.
    sampleFolder = sample.path();
    writeFile(sample.filePath("tesmar.xml"), catalogXml({{"S-1", "Mazda", "uno.jpg"}, {"S-2", "Kia", ""}}));
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    // The catalog names the photo "uno.jpg" without a folder; the picture itself lies in jpg/
    // beside the catalog, and both have to be copied for the photo to show.
    ASSERT_TRUE(QDir().mkpath(sample.filePath("jpg")));
    ASSERT_TRUE(photo.save(sample.filePath("jpg/uno.jpg"), "JPG"));

    start(QLocale(QLocale::Spanish, QLocale::Spain), 0);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(shownCode(), "S-1");
    EXPECT_TRUE(control<PhotoBox>("Image1")->hasPicture());
    EXPECT_TRUE(notices().empty()); // not before the window shows
    ASSERT_TRUE(waitFor([this] { return !notices().empty(); }));
    EXPECT_TRUE(window().isVisible());
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].title, "Catálogo de muestra");
    EXPECT_TRUE(notices()[0].text.contains(QDir::toNativeSeparators(folder()))) << notices()[0].text.toStdString();

    // Cancel's reload and a second start leave the operator's catalog as it is now, and say nothing.
    writeFile(catalogPath(), catalogXml({{"MIO-1", "Fiat", ""}}));
    // Main() is run on the living program and then a whole new program is started: the two ways of
    // loading again, neither of which may bring the sample back.
    program->Main();
    program.reset();
    start(QLocale(QLocale::Spanish, QLocale::Spain), 0);
    EXPECT_EQ(shownCode(), "MIO-1");
    ASSERT_TRUE(waitFor([this] { return window().isVisible(); }));
    // Gives a notice queued behind the window's showing its chance to arrive. The list belongs to
    // the fixture and survives program.reset(), so a repeated notice would make the count 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(notices().size(), 1u);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(StartupTest, WithoutACatalogFileReportsItAndShowsAnEmptyWindow_error)
{
    start();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "XML Parse Error");
    EXPECT_TRUE(messages.messages[0].text.startsWith("Error loading XML\r\n\r\n"))
        << messages.messages[0].text.toStdString();
    // -1 stands for no catalog loaded, as distinct from 0 for a catalog that was read and holds no
    // vehicles.
    EXPECT_EQ(session().RecordCount, -1);
    EXPECT_NE(program->splash(), nullptr);
    expectDesignedContents();

    // Nothing can be stored: a toolbar save says so and creates no file.
    trigger("Save");
    // The second message comes from the save; the first is still the one from loading.
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_TRUE(messages.messages[1].text.contains("no se guardó"));
    EXPECT_FALSE(QFile::exists(catalogPath()));
}

TEST_F(StartupTest, AMalformedCatalogIsReportedAndLeftAsItIs_error)
{
    // The Vehiculo element is never closed, so parsing fails although a complete Codigo stands
    // before the error.
    const QByteArray malformed = "<Catalogo><Vehiculo><Codigo>A</Codigo></Catalogo>";
    writeFile(catalogPath(), malformed);
    startShown();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "XML Parse Error");
    expectDesignedContents();

    trigger("Net");
    // Net saves before it publishes. With nothing loaded it must do neither, or the operator's
    // damaged but perhaps repairable file would be overwritten.
    EXPECT_EQ(publishings, 0);
    EXPECT_EQ(readFile(catalogPath()), malformed);
}

TEST_F(StartupTest, ACatalogWithoutVehiclesShowsTheDesignedWindowSilently)
{
    // Well-formed with no records: the window looks the same as after a failed load, but this is
    // not an error and gives no message.
    writeFile(catalogPath(), "<Catalogo/>");
    start();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(session().RecordCount, 0);
    expectDesignedContents();
}

TEST_F(StartupTest, RunningMainAgainReopensWithoutSplash)
{
    writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}}));
    startShown();
    // Moves off record 0 so that the return to it after Main() can be seen.
    click("btnNext");
    EXPECT_EQ(session().CurrentRecord, 1);
    // Another brand, code and record count, so the values checked below can come only from reading
    // the file again.
    writeFile(catalogPath(), catalogXml({{"B-1", "Fiat", ""}}));

    program->Main();
    EXPECT_EQ(program->splash(), nullptr);
    EXPECT_EQ(session().CurrentRecord, 0);
    EXPECT_EQ(session().RecordCount, 1);
    EXPECT_EQ(shownCode(), "B-1");
}

TEST_F(StartupTest, ACatalogBeyondTheWindowsReachIsToldOnceAndSavedWhole)
{
    // The limit is 32767 records. With the three added below the file holds 32770, the two figures
    // the notice must name, written with a dot between the thousands.
    const int shown = VehicleCatalog::MaxRecords;
    QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogo>";
    for (int i = 0; i < shown; ++i) {
        head += "<Vehiculo><Codigo>V" + QByteArray::number(i) + "</Codigo><Marca>M</Marca><Precio>1</Precio></Vehiculo>";
    }
    // The records the window cannot reach, with what a save could disturb: attributes, markup, line breaks.
    QByteArray beyond;
    for (int i = 0; i < 3; ++i) {
        beyond += "<Vehiculo origen=\"importado\"><Codigo>X" + QByteArray::number(i) +
                  "</Codigo><Precio>2</Precio><Observaciones>Ruedas &amp; rin\nÚnico dueño</Observaciones>"
                  "<Extra/></Vehiculo>";
    }
    const QByteArray tail = "</Catalogo>\n";
    writeFile(catalogPath(), head + beyond + tail);

    startShown();
    ASSERT_TRUE(waitFor([this] { return !notices().empty(); }));
    ASSERT_EQ(notices().size(), 1u);
    // A reference into the notices vector, used before anything else could add a notice and move
    // its elements.
    const QString& told = notices()[0].text;
    EXPECT_TRUE(told.contains("32.770 vehículos")) << told.toStdString();
    EXPECT_TRUE(told.contains("los primeros 32.767")) << told.toStdString();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(catalogPath()))) << told.toStdString();
    EXPECT_EQ(session().RecordCount, shown);

    // The last record the window reaches is edited and the catalog saved.
    trigger("actLast");
    // Records count from 0, so the last one within reach is 32766. Editing exactly this one puts
    // the change right next to the records that must not be touched.
    ASSERT_EQ(session().CurrentRecord, shown - 1);
    text("txtPrecio")->setText("9");
    trigger("Save");
    const QByteArray saved = readFile(catalogPath());
    // The attribute occurs in the unreachable records alone, so its first match is the boundary
    // between the rewritten part and the part carried over.
    const qsizetype at = saved.indexOf("<Vehiculo origen=");
    ASSERT_GT(at, 0);
    EXPECT_TRUE(saved.mid(at) == beyond + tail) << "the records beyond the window are saved byte for byte";
    // The edited record must end directly at the boundary, with no separator or extra record
    // slipped in between.
    EXPECT_TRUE(saved.left(at).endsWith("<Precio>9</Precio></Vehiculo>"));

    QCoreApplication::processEvents();
    EXPECT_EQ(notices().size(), 1u) << "told once, at the open";
    EXPECT_TRUE(messages.messages.empty());
}

} // namespace
