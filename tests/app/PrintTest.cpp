/*
 * Runs the print, PDF, price list and export commands with scripted dialogs and reads the files
 * they write. A test sets the answers, triggers a menu action and looks into the result: PDF files
 * through the pdftotext and pdfimages tools, the CSV as bytes. The commands work on the catalog
 * after the edits on screen have been written back, except that a new record is printed as typed
 * without being added. Messages and questions to the operator are collected by the fixture and
 * compared too.
 */
#include "AppFixture.h"
#include "frmListaPrecios.h"

#include <QImage>
#include <QMenu>
#include <QPrinter>
#include <QProcess>

namespace {

// Answers the print and save dialogs from a script. The "printer" writes a PDF file, so no printer is needed.
class ScriptedExportDialogs : public ExportDialogs
{
public:
    bool setUpPrinter(QPrinter& printer, QWidget*) override
    {
        ++printerDialogs;
        // Noted before the output is redirected, so it is the paper size the program itself had
        // set on the printer.
        printerPageSize = printer.pageLayout().pageSize().id();
        if (printedTo.isEmpty()) {
            return false;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printedTo);
        return true;
    }
    // Records the suggested name even when the answer is empty, which counts as cancelling. The
    // other arguments are not looked at.
    QString fileToSave(QWidget*, const QString&, const QString& suggestedName, const QString&, const QString&) override
    {
        suggestedNames.append(suggestedName);
        return saveTo;
    }
    void rememberFolder(const QString& path) override { remembered.append(path); }
    // An empty optional stands for the cancelled dialog.
    std::optional<PriceListChoice> choosePriceList(QWidget*) override
    {
        ++priceListDialogs;
        return priceList;
    }

    // Empty: the operator cancels.
    QString printedTo;
    QString saveTo;
    std::optional<PriceListChoice> priceList;
    int printerDialogs = 0;
    int priceListDialogs = 0;
    // Starts with a value other than Letter, so a dialog that was not asked cannot pass for one
    // that was given the right paper.
    QPageSize::PageSizeId printerPageSize = QPageSize::Custom;
    QStringList suggestedNames;
    // The paths the program asked to remember, in order. It stays empty as long as no file could
    // be written.
    QStringList remembered;
};

// The final "-" sends the text to standard output, and -layout keeps words placed side by side on
// one line. If the tool cannot run or the file is missing, the result is empty.
QString pdfText(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    process.waitForFinished(60'000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class PrintTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Handed over before the program is started by the test. The pointer leads to a member of
        // this test.
        exportDialogs = &dialogs;
        // The brands are deliberately not in alphabetical order and A-2 is the sold one, so that
        // sorting and leaving out sold cars can both be seen.
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", "", "Si"}, {"A-3", "Audi", ""}}));
    }
    QString out(const QString& name) const { return folder() + QDir::separator() + name; }

    ScriptedExportDialogs dialogs;
};

TEST_F(PrintTest, TheCommandsStandAboveExitInTheFileMenu)
{
    startShown();
    const QList<QAction*> actions = control<QMenu>("mnuFile")->actions();
    QStringList names;
    for (QAction* action : actions) {
        // Separators have no useful name, so a dash stands for them and their place can be
        // compared like that of a command.
        names.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
    }
    // This entry may or may not be there; taking it out gives one expected order for both cases.
    names.removeAll(QStringLiteral("mnuRestore"));
    ASSERT_GE(names.size(), 6);
    // The entry that restores a copy, when the program has one, stands between them and "Salir".
    EXPECT_EQ(names.mid(names.indexOf("mnuPrintSheet"), 5),
              (QStringList{"mnuPrintSheet", "mnuSaveSheetPdf", "mnuPriceList", "mnuExport", "-"}));
    EXPECT_EQ(names.last(), "mnuExit");
    EXPECT_EQ(control<QAction>("mnuPrintSheet")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
}

TEST_F(PrintTest, TheSheetShowsTheRecordAsEditedAndWrittenBack)
{
    startShown(QLocale(QLocale::Spanish, QLocale::Colombia));
    click("btnNext");
    click("btnNext");
    text("txtPrecio")->setText(QStringLiteral("$ 31.400.000"));

    dialogs.printedTo = out("impresora.pdf");
    trigger("mnuPrintSheet");
    // Printing writes the edited field back to record 2, the third one, before the sheet is made.
    EXPECT_EQ(session().catalog().read(2)[VehicleField::Precio], "$ 31.400.000");
    EXPECT_EQ(dialogs.printerPageSize, QPageSize::Letter);
    QString printed = pdfText(dialogs.printedTo);
    EXPECT_TRUE(printed.contains("A-3")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("$ 31.400.000"));

    dialogs.saveTo = out("ficha.pdf");
    trigger("mnuSaveSheetPdf");
    // The suggested file name is built from the code of the record shown.
    EXPECT_EQ(dialogs.suggestedNames, QStringList{"Ficha A-3.pdf"});
    printed = pdfText(dialogs.saveTo);
    EXPECT_TRUE(printed.contains("Audi 2010"));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PrintTest, TheShownVehiclesGalleryIsOnItsSheet)
{
    QByteArray xml = catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}});
    // The inner search finds A-2 and the outer one the first closing tag after it, so the gallery
    // goes to the second vehicle and not to the first.
    xml.insert(xml.indexOf("</Vehiculo>", xml.indexOf("A-2")),
               "<Galeria><Imagen>uno.jpg</Imagen><Imagen>dos.jpg</Imagen><Imagen>tres.jpg</Imagen></Galeria>");
    writeFile(catalogPath(), xml);
    ASSERT_TRUE(QDir(folder()).mkpath("jpg/galeria/480"));
    for (const char* name : {"uno.jpg", "dos.jpg", "tres.jpg"}) {
        QImage web(800, 600, QImage::Format_RGB32);
        web.fill(Qt::darkBlue);
        ASSERT_TRUE(web.save(photoPath(QStringLiteral("galeria/") + name), "JPEG"));
        // Each picture is stored twice, at full size and reduced to 480 × 360. The two sizes tell
        // later which copy went onto the sheet.
        ASSERT_TRUE(web.scaled(480, 360).save(photoPath(QStringLiteral("galeria/480/") + name), "JPEG"));
    }
    // The pictures a PDF holds, by their pixel sizes.
    const auto pictures = [](const QString& pdf) {
        QProcess process;
        process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        process.waitForFinished(60'000);
        QStringList sizes;
        // The tool prints two heading lines, which are skipped. After simplifying the spaces,
        // columns 3 and 4, counted from zero, are the width and height.
        for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n').mid(2)) {
            const QStringList columns = line.simplified().split(u' ');
            // The text ends with a line break, so the last line is empty and has no such columns.
            if (columns.size() > 4) {
                sizes.append(columns[3] + u'x' + columns[4]);
            }
        }
        return sizes;
    };
    startShown();
    dialogs.saveTo = out("sin-galeria.pdf");
    trigger("mnuSaveSheetPdf");
    EXPECT_EQ(pictures(dialogs.saveTo), QStringList());

    click("btnNext");
    dialogs.saveTo = out("galeria.pdf");
    trigger("mnuSaveSheetPdf");
    // The first gallery picture comes from the full-size copy and the other two from the reduced
    // ones.
    EXPECT_EQ(pictures(dialogs.saveTo), (QStringList{"800x600", "480x360", "480x360"}));
}

TEST_F(PrintTest, CancellingAndFailingChangeNothing)
{
    startShown();
    // Cancelled dialogs: nothing written, nothing said.
    trigger("mnuPrintSheet");
    trigger("mnuSaveSheetPdf");
    trigger("mnuExport");
    trigger("mnuPriceList");
    // The counters show that the dialogs were really asked, so the silence comes from cancelling
    // and not from commands that did nothing.
    EXPECT_EQ(dialogs.printerDialogs, 1);
    EXPECT_EQ(dialogs.priceListDialogs, 1);
    EXPECT_TRUE(messages.messages.empty());

    // A target that cannot be written: a warning naming it, and no file.
    dialogs.saveTo = out("no-existe/archivo");
    dialogs.priceList = PriceListChoice{false, PriceListChoice::Target::PdfFile};
    for (const char* command : {"mnuSaveSheetPdf", "mnuExport", "mnuPriceList"}) {
        SCOPED_TRACE(command);
        messages.messages.clear();
        trigger(command);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(messages.messages[0].text.contains(QDir::toNativeSeparators(dialogs.saveTo)));
    }
    // The missing folder is not created on the way to the failure.
    EXPECT_FALSE(QFileInfo::exists(out("no-existe")));
    // The next save dialog does not open in a folder that took no file.
    EXPECT_TRUE(dialogs.remembered.isEmpty());
    EXPECT_TRUE(messages.questions.empty());

    // Neither the catalog nor a photo can be taken for an export's target.
    writePhoto("foto.jpg", {40, 30});
    const QByteArray catalog = readFile(catalogPath());
    // The second target reaches the catalog through a needless "./", so comparing the path texts
    // alone would not recognise it.
    for (const QString& target : QStringList{catalogPath(), folder() + "/./tesmar.xml", photoPath("foto.jpg")}) {
        SCOPED_TRACE(target.toStdString());
        dialogs.saveTo = target;
        messages.messages.clear();
        trigger("mnuExport");
        trigger("mnuSaveSheetPdf");
        // One refusal for each of the two commands.
        ASSERT_EQ(messages.messages.size(), 2u);
        EXPECT_TRUE(messages.messages[0].text.contains("elija otr"));
    }
    EXPECT_EQ(readFile(catalogPath()), catalog);
    EXPECT_FALSE(QImage(photoPath("foto.jpg")).isNull());
}

TEST_F(PrintTest, PriceListAndExportCoverTheWholeCatalog)
{
    startShown(QLocale(QLocale::Spanish, QLocale::Spain));
    // The semicolon is also the separator of the export, so this value has to come out in quotes
    // there. It is typed only in the field, and has to be written back to reach the list and the
    // export.
    text("txtColor")->setText(QStringLiteral("Azul; claro"));

    dialogs.saveTo = out("lista.pdf");
    dialogs.priceList = PriceListChoice{false, PriceListChoice::Target::PdfFile};
    trigger("mnuPriceList");
    const QString unsold = pdfText(dialogs.saveTo);
    EXPECT_LT(unsold.indexOf("A-3"), unsold.indexOf("A-1")); // Audi before Mazda
    EXPECT_FALSE(unsold.contains("A-2"));
    EXPECT_TRUE(unsold.contains("Azul; claro"));

    dialogs.printedTo = out("lista-impresa.pdf");
    // With true the sold cars are included, so A-2, absent from the list above, has to appear.
    dialogs.priceList = PriceListChoice{true, PriceListChoice::Target::Printer};
    trigger("mnuPriceList");
    EXPECT_TRUE(pdfText(dialogs.printedTo).contains("A-2"));

    dialogs.saveTo = out("catalogo.csv");
    trigger("mnuExport");
    const QByteArray csv = readFile(dialogs.saveTo);
    // The file begins with the UTF-8 byte order mark, followed directly by the headings.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"
                               "Codigo;Fecha;Marca;"));
    // The shown record as written back (an untouched date keeps its text), the others as the file had them.
    EXPECT_TRUE(csv.contains("\r\nA-1;2003-01-14;Mazda;Automóvil;Sedán;\"Azul; claro\";2010;")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\r\nA-2;2003-01-14;Kia;"));
    EXPECT_TRUE(csv.contains(";\"Radio\nAlarma\";Único dueño;;Si\r\n"));
    // One heading line and three records. The line break inside the quoted field is a bare \n and
    // so does not count as the end of a record.
    EXPECT_EQ(csv.count("\r\n"), 4);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PrintTest, ANewRecordPrintsAsTypedAndAnEmptyCatalogHasNoSheet)
{
    startShown();
    click("cmdNuevo");
    text("txtCod")->setText(QStringLiteral("NUEVO-9"));
    dialogs.saveTo = out("nuevo.pdf");
    trigger("mnuSaveSheetPdf");
    EXPECT_TRUE(pdfText(dialogs.saveTo).contains("NUEVO-9"));
    EXPECT_EQ(session().catalog().count(), 3); // printing did not add it

    // The file is replaced while the program runs. Cancel first leaves the new record, and only
    // the reopening below reads the empty catalog.
    writeFile(catalogPath(), catalogXml({}));
    click("cmdCancelar");
    program->Main(); // the file reopened, now empty
    trigger("mnuPrintSheet");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "Imprimir ficha");
    // The message comes instead of the printer dialog, not after it.
    EXPECT_EQ(dialogs.printerDialogs, 0);
}

TEST_F(PrintTest, AWrittenFileIsToldWithItsFolderWhichOpensOnRequest)
{
    startShown();
    const QDir saved(out("guardados"));
    // The path "." makes the folder itself, which does not exist yet.
    ASSERT_TRUE(saved.mkpath("."));
    dialogs.priceList = PriceListChoice{false, PriceListChoice::Target::PdfFile};
    const struct
    {
        const char* command;
        const char* file;
        const char* title;
    } commands[] = {
        {"mnuSaveSheetPdf", "ficha.pdf", "Guardar ficha en PDF"},
        {"mnuExport", "catalogo.csv", "Exportar"},
        {"mnuPriceList", "lista.pdf", "Lista de precios"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        // Answer 0 opens the folder and answer 1 only closes the message. The second turn writes
        // over the file of the first.
        for (const int answer : {0, 1}) {
            dialogs.saveTo = saved.filePath(c.file);
            dialogs.remembered.clear();
            messages.questions.clear();
            // The records of the previous turn are emptied, so that each check below sees just the
            // one command.
            openedUrls.clear();
            messages.answersToGive = {answer};
            trigger(c.command);
            EXPECT_TRUE(QFileInfo::exists(dialogs.saveTo));
            EXPECT_EQ(dialogs.remembered, QStringList{dialogs.saveTo});
            ASSERT_EQ(messages.questions.size(), 1u);
            EXPECT_EQ(messages.questions[0].title, c.title);
            EXPECT_TRUE(messages.questions[0].text.contains(c.file));
            EXPECT_TRUE(messages.questions[0].text.contains(QDir::toNativeSeparators(saved.path())));
            EXPECT_EQ(messages.questions[0].answers, (QStringList{"&Abrir carpeta", "&Aceptar"}));
            // Escape counts as answer 1, so leaving the message that way does not open the folder.
            EXPECT_EQ(messages.questions[0].escapeAnswer, 1);
            EXPECT_EQ(openedUrls,
                      answer == 0 ? std::vector<QUrl>{QUrl::fromLocalFile(saved.path())} : std::vector<QUrl>{});
        }
    }
    // Paper says where it went by itself.
    messages.questions.clear();
    dialogs.printedTo = out("impresora.pdf");
    trigger("mnuPrintSheet");
    EXPECT_TRUE(QFileInfo::exists(dialogs.printedTo));
    EXPECT_TRUE(messages.questions.empty());
    EXPECT_TRUE(messages.messages.empty());
}

TEST(PriceListDialogTest, TellsTheChoice)
{
    for (const char* button : {"cmdImprimir", "cmdPdf"}) {
        SCOPED_TRACE(button);
        frmListaPrecios dialog;
        // The box is ticked only for the PDF button, so the two turns cover both values of each
        // part of the choice.
        dialog.findChild<QCheckBox*>("chkVendidos")->setChecked(QString(button) == "cmdPdf");
        // show() returns at once, unlike exec(), so the click can be made from here and the result
        // read after it.
        dialog.show();
        dialog.findChild<QPushButton*>(button)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const PriceListChoice choice = dialog.choice();
        EXPECT_EQ(choice.includeSold, QString(button) == "cmdPdf");
        EXPECT_EQ(choice.target,
                  QString(button) == "cmdPdf" ? PriceListChoice::Target::PdfFile : PriceListChoice::Target::Printer);
    }
    frmListaPrecios dialog;
    dialog.show();
    dialog.findChild<QPushButton*>("cmdCancelar")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
