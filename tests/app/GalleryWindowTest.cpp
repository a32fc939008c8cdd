/*
 * Tests the photo gallery window and what deleting a vehicle does with its gallery. The first
 * fixture makes pictures in a folder of their own, opens the gallery on one record and compares
 * the grid, the session's list of names, the vehicle's photo field and the files on disk, which
 * have to agree after each change. Adding runs in the background, so a test has to wait for it
 * before it looks. The second fixture skips the window and sets the galleries and files directly,
 * to control which photos two vehicles share.
 */
#include "AppFixture.h"
#include "GalleryGrid.h"
#include "PictureFileLoader.h"
#include "frmGaleria.h"

#include <QMenu>
#include <QPushButton>

namespace {

class GalleryWindowTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}}));
        startShown();
    }
    QString picture(const QString& name, QColor colour)
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = picked.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The caller owns the gallery although it has the main window as parent. It goes at the end of
    // the test, before the fixture, and a Qt child that is deleted first takes itself off its
    // parent's list.
    std::unique_ptr<frmGaleria> openGallery(int record)
    {
        auto gallery = std::make_unique<frmGaleria>(
            session(), record, messages, picker, std::make_shared<PictureFileLoader>(), &window());
        gallery->show();
        return gallery;
    }
    void addAndWait(frmGaleria& gallery, const QStringList& files)
    {
        gallery.addFiles(files);
        // True straight after the call, so the wait below cannot pass before the work has begun.
        // The limit is 30 seconds.
        EXPECT_TRUE(gallery.isAdding());
        EXPECT_TRUE(waitFor([&gallery] { return !gallery.isAdding(); }, 30'000));
    }
    void select(frmGaleria& gallery, const QString& name)
    {
        GalleryGrid* grid = gallery.grid();
        grid->clearSelection();
        for (int i = 0; i < grid->count(); ++i) {
            if (grid->item(i)->data(Qt::UserRole).toString() == name) {
                grid->item(i)->setSelected(true);
                // The Current flag moves the current item without touching the selection just
                // made.
                grid->setCurrentRow(i, QItemSelectionModel::Current);
            }
        }
    }
    // "<null>" tells a field without a value from one that is empty.
    QString foto(int record) { return session().catalog().read(record)[VehicleField::Foto].value_or("<null>"); }

    QTemporaryDir picked;
};

TEST_F(GalleryWindowTest, TheMenuEntrySitsAboveSalirAndWaitsForAStoredRecord)
{
    auto* entry = control<QAction>("mnuGaleria");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    const QList<QAction*> actions = control<QMenu>("mnuFile")->actions();
    EXPECT_EQ(actions.last()->objectName(), "mnuExit");
    EXPECT_LT(actions.indexOf(entry), actions.indexOf(control<QAction>("mnuExit")));
    EXPECT_TRUE(entry->isEnabled());
    click("cmdNuevo");
    EXPECT_FALSE(entry->isEnabled());
}

TEST_F(GalleryWindowTest, AddedPhotosAppearAndAreListedAndTheFirstBecomesTheVehiclesPhoto)
{
    const QString damaged = picked.filePath("roto.jpg");
    // Named and begun like a JPEG but with no picture behind it, so it can be refused only by
    // trying to read it.
    writeFile(damaged, QByteArray("\xFF\xD8\xFF\xE0 nada", 9));
    auto gallery = openGallery(1);
    addAndWait(*gallery,
               {picture("rojo.jpg", Qt::red), damaged, picture("verde.png", Qt::green), picture("azul.jpg", Qt::blue)});

    // Four files were given and one is damaged. It is reported by name and does not stop those
    // after it.
    EXPECT_EQ(gallery->grid()->count(), 3);
    EXPECT_EQ(session().catalog().galleryNames(1), gallery->names());
    EXPECT_TRUE(session().catalog().galleryNames(0).isEmpty());
    const QString cover = gallery->names().constFirst();
    EXPECT_EQ(foto(1), cover) << "an empty gallery's first photo is the vehicle's photo";
    // The 640 by 480 picture is reduced to a width of 179 in proportion: 179 × 480 / 640 = 134.25,
    // so 134 high.
    EXPECT_EQ(QImage(photoPath(cover)).size(), QSize(179, 134));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.contains("«roto.jpg»")) << messages.messages[0].text.toStdString();

    // Adding the same picture again adds nothing.
    addAndWait(*gallery, {picked.filePath("rojo.jpg")});
    EXPECT_EQ(gallery->grid()->count(), 3);
    EXPECT_TRUE(messages.messages.back().text.contains("ya está en la galería"));
}

TEST_F(GalleryWindowTest, MakingACoverMovesItFirstAndDeletingAsksFirst)
{
    auto gallery = openGallery(0);
    addAndWait(*gallery, {picture("a.jpg", Qt::red), picture("b.jpg", Qt::green)});
    const QStringList before = gallery->names();
    ASSERT_EQ(before.size(), 2);

    select(*gallery, before[1]);
    gallery->findChild<QPushButton*>("cmdPortada")->click();
    // The chosen photo moves to the front and the other keeps its place behind it. The vehicle's
    // photo field has to follow.
    EXPECT_EQ(gallery->names(), (QStringList{before[1], before[0]}));
    EXPECT_EQ(session().catalog().galleryNames(0), gallery->names());
    EXPECT_EQ(foto(0), before[1]);

    const QString web = folder() + "/jpg/galeria/" + before[0];
    ASSERT_TRUE(QFileInfo::exists(web));
    select(*gallery, before[0]);
    messages.answersToGive = {1}; // Cancelar
    gallery->findChild<QPushButton*>("cmdEliminar")->click();
    EXPECT_EQ(gallery->names().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(web));
    messages.answersToGive = {0}; // Eliminar
    gallery->findChild<QPushButton*>("cmdEliminar")->click();
    EXPECT_EQ(gallery->names(), QStringList{before[1]});
    EXPECT_EQ(session().catalog().galleryNames(0), QStringList{before[1]});
    EXPECT_FALSE(QFileInfo::exists(web));
    // One for each click on delete; making a cover asks nothing.
    EXPECT_EQ(messages.questions.size(), 2u);
}

} // namespace

namespace {

class DeleteWithGalleryTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}}));
        startShown();
        // One photo of its own, one that the second vehicle also lists, and one whose path leads
        // out of the gallery folder. Only the first may be deleted with the vehicle.
        session().setGallery(0, {"propia.jpg", "compartida.jpg", "../fuera.jpg"});
        session().setGallery(1, {"compartida.jpg"});
        for (const char* name : {"propia.jpg", "compartida.jpg", "480/propia.jpg"}) {
            QDir().mkpath(QFileInfo(gallery(name)).path());
            writeFile(gallery(name), "jpeg");
        }
        // The file that "../fuera.jpg" reaches from jpg/galeria.
        writeFile(folder() + "/jpg/fuera.jpg", "jpeg");
    }
    QString gallery(const QString& name) const { return folder() + "/jpg/galeria/" + name; }
};

TEST_F(DeleteWithGalleryTest, DeletesTheVehiclesOwnPhotosWhenAskedAndKeepsSharedOnes)
{
    struct Case
    {
        int answer; // to "¿Eliminarlas también?"
        bool ownGone;
    };
    // The order matters: the files are written once in SetUp, so the case that keeps them has to
    // run before the one that deletes them.
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.answer);
        ASSERT_EQ(session().catalog().galleryNames(0).size(), 3);
        // Used in order: 0 confirms deleting the vehicle, the second answers the question about
        // its photos.
        messages.answersToGive = {0, c.answer};
        messages.questions.clear();
        click("btnBorrar");
        ASSERT_EQ(messages.questions.size(), 2u);
        EXPECT_EQ(messages.questions[1].defaultAnswer, 0) << "deleting them is the default";
        // Counts the names in the gallery, including the shared photo and the one outside the
        // folder, which both stay on disk.
        EXPECT_TRUE(messages.questions[1].text.contains("3 fotos"));
        EXPECT_EQ(QFileInfo::exists(gallery("propia.jpg")), !c.ownGone);
        EXPECT_EQ(QFileInfo::exists(gallery("480/propia.jpg")), !c.ownGone);
        EXPECT_TRUE(QFileInfo::exists(gallery("compartida.jpg")));
        EXPECT_TRUE(QFileInfo::exists(folder() + "/jpg/fuera.jpg"));
        // Put the record back for the next case.
        ASSERT_TRUE(session().open());
        window().Registro(0);
        session().setGallery(0, {"propia.jpg", "compartida.jpg", "../fuera.jpg"});
        session().setGallery(1, {"compartida.jpg"});
    }
}

} // namespace
