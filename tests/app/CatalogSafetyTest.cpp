/*
 * Tests how the catalog file is protected: the backup made on a save, the question before
 * overwriting a file changed on disk, restoring an older copy, and the lock against a second
 * program. The save and restore tests write a catalog, start the window and trigger its actions,
 * then compare file bytes. The lock tests instead build a Program from unstartedOptions and call
 * lockCatalog without starting it. Both kinds read what the operator was told from the fixture's
 * recorder, so a scripted answer has to be set before the action that asks; an unscripted question
 * gets its escape answer.
 */
#include "AppFixture.h"
#include "frmRestaurar.h"

#include <QApplication>
#include <QDirIterator>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>

namespace {

class CatalogSafetyTest : public AppFixture
{
protected:
    QString backupPath(const QString& name) const { return folder() + QStringLiteral("/respaldos/") + name; }
    // Sorted by name. The date and time in a copy's name run from year to second, so name order is
    // also time order and the restore test can take the last entry as the newest copy.
    QStringList backupNames() const
    {
        return QDir(folder() + QStringLiteral("/respaldos")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Everything in the program folder, hidden files included, with each file's bytes.
    QStringList folderContents() const
    {
        // Folders are listed as well as files, so even a new empty folder makes two snapshots
        // differ. The bytes are written as hex to compare binary files as text.
        QStringList contents;
        const QDir root(folder());
        QDirIterator it(
            folder(), QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            contents.push_back(root.relativeFilePath(file) + QLatin1Char('=') +
                               QString::fromLatin1(readFile(file).toHex()));
        }
        // QDirIterator promises no order, so two snapshots of the same folder are comparable only
        // once sorted.
        contents.sort();
        return contents;
    }
    // The options of a program on this folder that has not started yet.
    Program::Options unstartedOptions(const QString& programFolder)
    {
        Program::Options options;
        options.programFolder = programFolder;
        options.services.messages = &messages;
        options.services.picker = &picker;
        options.services.exitProgram = [this] { ++exits; };
        options.settingsFile = folder() + QStringLiteral("/config/tesmar.ini");
        return options;
    }
};

TEST_F(CatalogSafetyTest, SaveKeepsThePreviousFileAndAsksBeforeOverwritingAChangedOne)
{
    writeFile(catalogPath(), catalogXml({{"A1", "Mazda", ""}}));
    const QByteArray original = readFile(catalogPath());
    startShown();
    text("txtPrecio")->setText("$ 5");
    trigger("Save");
    // The first save makes one copy holding the bytes from before it. No question is due, because
    // the file is still the one the program opened.
    ASSERT_EQ(backupNames().size(), 1);
    EXPECT_EQ(readFile(backupPath(backupNames()[0])), original);
    EXPECT_TRUE(messages.questions.empty());

    // Written behind the running program's back, so the file no longer matches what it loaded. The
    // different code, B1, tells the two versions apart.
    const QByteArray theirs = catalogXml({{"B1", "Renault", ""}});
    writeFile(catalogPath(), theirs);
    text("txtPrecio")->setText("$ 6");
    trigger("Save"); // no scripted answer: Escape, "Cancelar"
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0].answers, (QStringList{"&Sobrescribir", "&Cancelar"}));
    // Index 1 is "&Cancelar": both Enter and Escape leave the other program's file alone.
    EXPECT_EQ(messages.questions[0].defaultAnswer, 1);
    EXPECT_EQ(messages.questions[0].escapeAnswer, 1);
    EXPECT_TRUE(messages.questions[0].text.contains(QDir::toNativeSeparators(catalogPath())));
    EXPECT_EQ(readFile(catalogPath()), theirs);
    // The file on disk is still the changed one, so Net runs into the same question. Escape
    // answers it again and the count of publishings must stay at 0.
    trigger("Net");
    EXPECT_EQ(messages.questions.size(), 2u);
    EXPECT_EQ(publishings, 0) << "what was not saved is not published";
    EXPECT_TRUE(messages.messages.empty());

    // Index 0 is "&Sobrescribir". The program's own record A1 then replaces B1 in the file.
    messages.answersToGive = {0};
    trigger("Save");
    EXPECT_TRUE(readFile(catalogPath()).contains("<Precio>$ 6</Precio>"));
    EXPECT_TRUE(readFile(catalogPath()).contains("A1"));
    // The other program's version went into the backups, although the last backup is not a minute old.
    bool kept = false;
    // The copy is looked for by its bytes, so the check does not depend on how many backups there
    // are or what they are called.
    for (const QString& name : backupNames()) {
        kept = kept || readFile(backupPath(name)) == theirs;
    }
    EXPECT_TRUE(kept) << backupNames().join(' ').toStdString();
}

TEST_F(CatalogSafetyTest, ABackupFolderThatCannotBeWrittenWarnsOnceAndTheSavesGoOn)
{
    writeFile(catalogPath(), catalogXml({{"A1", "Mazda", ""}}));
    // A plain file already has the name, so the backup folder can be neither created nor written
    // to.
    writeFile(folder() + "/respaldos", "a file in the folder's place");
    startShown();
    // Two saves, each of which has to reach the catalog, yet a single warning is expected after
    // both. A warning on each save would make the count below 2.
    for (const char* price : {"$ 1", "$ 2"}) {
        text("txtPrecio")->setText(price);
        trigger("Save");
        EXPECT_TRUE(readFile(catalogPath()).contains(QByteArray(QByteArray("<Precio>") + price + "</Precio>")));
    }
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "Copias de respaldo");
}

TEST_F(CatalogSafetyTest, RestoreFromTheMenuPutsTheChosenCopyInPlaceAndShowsIt)
{
    writeFile(catalogPath(), catalogXml({{"NOW", "Mazda", ""}}));
    const QByteArray current = readFile(catalogPath());
    // Two records against one in the current file, so the row's count and the session's count both
    // show which version is loaded.
    const QByteArray old = catalogXml({{"OLD1", "Kia", ""}, {"OLD2", "Kia", ""}});
    writeFile(backupPath("tesmar-20260301-080000.xml"), old);
    // Cut off in the middle of a tag, and the newer of the two by name. It therefore heads the
    // list and tests that the preselection skips a copy that cannot be read.
    writeFile(backupPath("tesmar-20260302-080000.xml"), "<Catalogo><Vehic");
    startShown();

    const QList<QAction*> entries = control<QMenu>("mnuFile")->actions();
    const qsizetype restoreAt = entries.indexOf(control<QAction>("mnuRestore"));
    ASSERT_GE(restoreAt, 0);
    // Apart near the end, so that Alt+A does not land on the entry that replaces the catalog; "Salir" stays last.
    const qsizetype exitAt = entries.indexOf(control<QAction>("mnuExit"));
    EXPECT_EQ(exitAt, entries.size() - 1);
    // The expected end of the menu is separator, restore, separator, exit, which puts restore two
    // places before the last entry. This is an ASSERT because the lines below index the neighbours
    // of restoreAt.
    ASSERT_EQ(restoreAt, exitAt - 2);
    EXPECT_TRUE(entries[restoreAt - 1]->isSeparator());
    EXPECT_TRUE(entries[restoreAt + 1]->isSeparator());
    EXPECT_EQ(entries[restoreAt]->text(), "&Restaurar copia…");
    // Reopening the catalog would drop a record being entered: the entry waits for browse mode.
    click("cmdNuevo");
    EXPECT_FALSE(control<QAction>("mnuRestore")->isEnabled());
    click("cmdCancelar");
    EXPECT_TRUE(control<QAction>("mnuRestore")->isEnabled());

    // Filled in while the dialog is open and checked after trigger returns, when its list can no
    // longer be read.
    QStringList rows;
    bool damagedCanBeChosen = true;
    QByteArray fileAfterCancel;
    // Queued before the trigger because the restore window is modal: trigger does not return until
    // it closes, and the timer fires inside its event loop. An ASSERT that fails in here leaves
    // the lambda only, not the test.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmRestaurar*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QTreeWidget*>("lstCopias");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows.push_back(item->text(0) + " | " + item->text(2));
        }
        damagedCanBeChosen = list->topLevelItem(0)->flags().testFlag(Qt::ItemIsSelectable);
        EXPECT_EQ(list->currentItem(), list->topLevelItem(1)) << "the newest copy that can be restored";
        auto* restore = dialog->findChild<QPushButton*>("cmdRestaurar");
        restore->click(); // the confirmation is answered with Escape
        fileAfterCancel = readFile(catalogPath());
        // The first click was refused and the dialog is still open, so the same button can be
        // clicked again, this time with index 0, "&Restaurar", as the answer.
        messages.answersToGive = {0};
        restore->click();
    });
    trigger("mnuRestore");

    // Newest first. The name tesmar-20260302-080000.xml is shown as 02/03/2026 08:00:00, day
    // before month. The last column read is the number of vehicles, or "ilegible" for the cut-off
    // copy.
    EXPECT_EQ(rows, (QStringList{"02/03/2026 08:00:00 | ilegible", "01/03/2026 08:00:00 | 2"}));
    EXPECT_FALSE(damagedCanBeChosen);
    EXPECT_EQ(fileAfterCancel, current);
    ASSERT_EQ(messages.questions.size(), 2u);
    EXPECT_EQ(messages.questions[1].answers, (QStringList{"&Restaurar", "&Cancelar"}));
    EXPECT_EQ(messages.questions[1].defaultAnswer, 1);
    EXPECT_TRUE(messages.questions[1].text.contains("01/03/2026 08:00:00")) << messages.questions[1].text.toStdString();
    EXPECT_EQ(readFile(catalogPath()), old);
    EXPECT_EQ(shownCode(), "OLD1");
    EXPECT_EQ(session().catalog().count(), 2);
    // The file that was replaced is itself a backup now.
    ASSERT_EQ(backupNames().size(), 3);
    EXPECT_EQ(readFile(backupPath(backupNames().last())), current);
    EXPECT_TRUE(messages.messages.empty());
    // The restored file is what the program now holds: the next save asks nothing.
    trigger("Save");
    EXPECT_EQ(messages.questions.size(), 2u);
}

TEST_F(CatalogSafetyTest, TheRestoreWindowRemembersItsSizeAndOffersNothingWithoutCopies)
{
    const QString settings = folder() + "/config/tesmar.ini";
    int restores = 0;
    // Stands in for the real restore and counts its calls. The count has to stay at 0, since there
    // is no entry to pass to it.
    const frmRestaurar::Restore restore = [&](const BackupFolder::Entry&) {
        ++restores;
        return QString();
    };
    {
        frmRestaurar dialog({}, messages, restore, settings);
        auto* button = dialog.findChild<QPushButton*>("cmdRestaurar");
        EXPECT_FALSE(button->isEnabled());
        // Called directly, past the disabled button: the method itself has to cope with an empty
        // list, without asking or restoring.
        dialog.restoreChosen();
        dialog.resize(640, 480);
    }
    EXPECT_EQ(restores, 0);
    EXPECT_TRUE(messages.questions.empty());
    frmRestaurar again({}, messages, restore, settings);
    EXPECT_EQ(again.size(), QSize(640, 480));
}

TEST_F(CatalogSafetyTest, ASecondProgramOnTheSameCatalogSaysSoAndTouchesNothing)
{
    writeFile(catalogPath(), catalogXml({{"A1", "Mazda", ""}}));
    // Looks like the leftover of an interrupted save, but here it belongs to a program that is
    // still running. A program that does not get the lock must not sweep it away.
    writeFile(folder() + "/.tesmar.xml.tmp5k", "the first program is saving");
    QProcess first;
    // The lock is held by a separate process, as it would be with two programs open. The child
    // gets the catalog's path and reports on its output.
    first.start(QStringLiteral(TESMAR_SAFETY_CHILD), {QStringLiteral("hold-lock"), catalogPath()});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(first.waitForReadyRead(20000));
    // The child prints this line once it has the lock. Without waiting for it, the second program
    // could be first to the lock and the test would fail at random.
    ASSERT_EQ(first.readLine().trimmed(), "held");
    // Taken after the child has the lock, so whatever the lock itself puts in the folder is in
    // both snapshots.
    const QStringList before = folderContents();

    Program second(unstartedOptions(folder()));
    EXPECT_FALSE(second.lockCatalog());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith("El catálogo ya está abierto en otra ventana del programa"));
    EXPECT_EQ(folderContents(), before);
    EXPECT_EQ(second.principal(), nullptr);

    // The end of its input is the child's signal to finish. Waiting for it here keeps it from
    // still holding the lock while the fixture cleans up.
    first.closeWriteChannel();
    EXPECT_TRUE(first.waitForFinished(20000));
}

TEST_F(CatalogSafetyTest, TheFirstProgramTakesTheLockAndSweepsWhatInterruptedSavesLeft)
{
    writeFile(catalogPath(), catalogXml({{"A1", "Mazda", ""}}));
    // The same name as in the test above, but with no other program holding the lock, so it can
    // only be a leftover and is removed. The thumbnail's temporary file in the photo folder goes
    // the same way.
    writeFile(folder() + "/.tesmar.xml.tmp5k", "half a catalog");
    writeFile(photoPath(".tesmar-3fa9.tmp"), "half a thumbnail");
    // A real photo beside the leftovers: the sweep has to go by the name of a file and not clear
    // the folder.
    writePhoto("DSC_0001.JPG", QSize(8, 8));

    Program program(unstartedOptions(folder()));
    EXPECT_TRUE(program.lockCatalog());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(QFileInfo::exists(folder() + "/.tesmar.xml.tmp5k"));
    EXPECT_FALSE(QFileInfo::exists(photoPath(".tesmar-3fa9.tmp")));
    EXPECT_TRUE(QFileInfo::exists(photoPath("DSC_0001.JPG")));
    EXPECT_TRUE(QFileInfo::exists(catalogPath()));
}

TEST_F(CatalogSafetyTest, ALockThatCannotBeMadeIsReportedAndTheProgramRunsWithoutIt)
{
    writeFile(folder() + "/archivo", "a file where the catalog folder should be");
    Program program(unstartedOptions(folder() + "/archivo"));
    // True although there is no lock: a folder where no lock can be made costs the operator a
    // message, not the use of the program.
    EXPECT_TRUE(program.lockCatalog());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.contains("bloqueo")) << messages.messages[0].text.toStdString();
}

TEST_F(CatalogSafetyTest, AMissingCatalogMakesNoFolderAndOneNamedOnTheCommandLineStopsTheStart_error)
{
    struct Case
    {
        // Copied to Options::catalogChosen, which marks a catalog named on the command line. The
        // next field is the result expected of lockCatalog.
        QString programFolder;
        bool chosen;
        bool starts;
    };
    const Case cases[] = {
        {folder() + "/falta/carpeta", true, false},
        {folder(), true, false}, // the folder is there, its catalog is not
        {folder() + "/falta/carpeta", false, true}, // the usual place: reported as the file is opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programFolder.toStdString() + (c.chosen ? " chosen" : ""));
        // The recorder belongs to the fixture and is shared by the cases, so an earlier message
        // would spoil the count.
        messages = {};
        const QStringList before = folderContents();
        Program::Options options = unstartedOptions(c.programFolder);
        options.catalogChosen = c.chosen;
        Program program(options);
        EXPECT_EQ(program.lockCatalog(), c.starts);
        // Checked for the parent, because making falta/carpeta would leave falta behind as well.
        EXPECT_FALSE(QFileInfo::exists(folder() + "/falta"));
        EXPECT_EQ(folderContents(), before);
        if (c.starts) {
            EXPECT_TRUE(messages.messages.empty());
            continue;
        }
        ASSERT_EQ(messages.messages.size(), 1u);
        const QString& text = messages.messages[0].text;
        EXPECT_TRUE(text.startsWith("No se encontró el catálogo " + QDir::toNativeSeparators(c.programFolder) +
                                    "/tesmar.xml"))
            << text.toStdString();
    }
}

} // namespace
