/*
 * Follows the dealer's web site as the program builds it beside the catalog, in the folder sitio.
 * A save updates the site once sitio.ini names a dealer, while the preview builds it on request
 * and leaves the catalog file alone. The tests edit through the main window, trigger the action
 * and read the resulting pages from disk. The last test works on the dealer's data window
 * directly, without starting the program.
 */
#include "AppFixture.h"
#include "DealerData.h"
#include "frmConcesionario.h"

#include <QFileInfo>
#include <QMenu>
#include <QSpinBox>

namespace {

class WebsiteTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}}));
    }
    // The dealer's name in sitio.ini is what makes a save build the site; tests that must do
    // without it call startShown() directly.
    void startSite()
    {
        writeFile(folder() + QStringLiteral("/sitio.ini"), "[concesionario]\nnombre=Torvane\n");
        startShown();
    }
    // An empty name gives the site folder itself.
    QString sitePath(const QString& name) const { return folder() + QStringLiteral("/sitio/") + name; }
};

TEST_F(WebsiteTest, EachSaveRewritesOnlyThePagesItChanged)
{
    startSite();
    trigger("Save");
    ASSERT_TRUE(messages.messages.empty()) << messages.messages.front().text.toStdString();
    // The page name joins brand, year and code in lower case: Mazda, 2010 and A-1 give
    // mazda-2010-a-1.html.
    const QString mazda = sitePath(QStringLiteral("vehiculo/mazda-2010-a-1.html"));
    const QString kia = sitePath(QStringLiteral("vehiculo/kia-2010-a-2.html"));
    ASSERT_TRUE(QFileInfo(mazda).isFile());
    EXPECT_TRUE(readFile(sitePath(QStringLiteral("index.html"))).contains("Torvane"));
    // A page the save does not change is not written again.
    writeFile(mazda, "sin tocar");

    click("btnNext");
    text("txtPrecio")->setText("$ 9.999");
    trigger("Save");
    EXPECT_TRUE(readFile(kia).contains("$ 9.999"));
    // The marker text survives just because this page was skipped; a save that rebuilt the whole
    // site would have replaced it with real content.
    EXPECT_EQ(readFile(mazda), "sin tocar");
    // img is a symbolic link and not a folder of copied pictures.
    EXPECT_TRUE(QFileInfo(sitePath(QStringLiteral("img"))).isSymLink());
}

TEST_F(WebsiteTest, NoSiteIsMadeForADealerWhoNeverStartedOne)
{
    startShown();
    trigger("Save");
    EXPECT_FALSE(QFileInfo::exists(sitePath(QString())));
}

TEST_F(WebsiteTest, AnUnwritableSiteIsToldOnceAndTheCatalogStillSaves_error)
{
    // A plain file in the place of the folder makes creating it fail whatever rights the user
    // running the test has.
    writeFile(folder() + QStringLiteral("/sitio"), "un archivo donde iría la carpeta");
    startSite();
    text("txtPrecio")->setText("$ 5");
    trigger("Save");
    // The second save meets the same obstacle, yet the count below stays at 1: the operator is not
    // told again at every save.
    trigger("Save");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith(QStringLiteral("El catálogo se guardó, pero el sitio web")));
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("No se pudo escribir")));
    EXPECT_TRUE(readFile(catalogPath()).contains("$ 5"));
}

TEST_F(WebsiteTest, PreviewBuildsTheSiteAndOpensItWithoutSaving)
{
    // No sitio.ini here: the preview builds the site even for a dealer without a name, where a
    // save would make none.
    startShown();
    const QByteArray saved = readFile(catalogPath());
    text("txtPrecio")->setText("$ 1");
    trigger("mnuPreviewSite");
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0], QUrl::fromLocalFile(sitePath(QStringLiteral("index.html"))));
    // The price typed but not saved appears in the page, so the preview takes the form's present
    // contents and not the catalog file, which stays as it was.
    EXPECT_TRUE(readFile(sitePath(QStringLiteral("vehiculo/mazda-2010-a-1.html"))).contains("$ 1"));
    EXPECT_EQ(readFile(catalogPath()), saved);

    // Both entries sit above "Salir", which stays last.
    const QList<QAction*> entries = control<QMenu>("mnuFile")->actions();
    EXPECT_EQ(entries.back()->objectName(), QStringLiteral("mnuExit"));
    EXPECT_LT(entries.indexOf(control<QAction>("mnuDealerData")), entries.indexOf(control<QAction>("mnuExit")));
}

TEST_F(WebsiteTest, DealerDataWindowSavesOnlyUsableData)
{
    const QString file = folder() + QStringLiteral("/sitio.ini");
    frmConcesionario dialog(file, messages, nullptr, folder() + QStringLiteral("/config/tesmar.ini"));
    dialog.txtNombre->setText(QStringLiteral("Autos El Sol"));
    dialog.txtTelefonos->setText(QStringLiteral("601 555 1234"));
    // 0 is a real setting and must come back as 0 after loading, as the last check shows.
    dialog.txtDiasVendido->setValue(0);
    // clang-format off
    const struct { QLineEdit* field; const char* bad; } cases[] = {
        {dialog.txtDireccionPublica, "www.ejemplo.com"},
        {dialog.txtColor,            "rojo"},
        {dialog.txtMoneda,           "$"},
        {dialog.txtCorreo,           "ventas"},
        {dialog.txtLogo,             "no-existe.png"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        // The good value is put back at the end of each pass, so exactly one field is unusable at
        // a time and the refusal can be laid to that field.
        const QString kept = c.field->text();
        c.field->setText(QString::fromLatin1(c.bad));
        messages.messages.clear();
        // Called without exec(), so a refusal leaves result() at its initial value, Rejected. The
        // file must not exist either: nothing is written until every field is usable.
        dialog.accept();
        EXPECT_EQ(messages.messages.size(), 1u);
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        c.field->setText(kept);
    }
    dialog.txtDireccionPublica->setText(QStringLiteral("https://autos.example/"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const DealerData saved = DealerData::load(file);
    EXPECT_EQ(saved.name, QStringLiteral("Autos El Sol"));
    EXPECT_EQ(saved.publicAddress, QStringLiteral("https://autos.example/"));
    EXPECT_EQ(saved.soldDays, 0);
}

} // namespace
