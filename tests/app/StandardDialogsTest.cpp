/*
 * Pins the language of Qt's own dialog texts and the folder where the photo dialog opens. The
 * helpers read labels from freshly built Qt widgets, so each call reflects the translation in
 * force at that moment. Modal dialogs block the test, so whenOpen() arms a timer first and its
 * handler then inspects and closes the dialog from inside the dialog's own event loop. The photo
 * test shares one settings file between the picker and separate PictureFolderMemory objects, which
 * shows what really reached the disk.
 */
#include "AppFixture.h"
#include "PictureFolderMemory.h"
#include "QtFilePicker.h"
#include "QtMessageBox.h"
#include "SpanishQtTexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

namespace {

// A new box is built on each call because a standard button gets its label when it is created; a
// box kept from an earlier call could still carry the former language.
QString cancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

QStringList contextMenuTexts()
{
    QLineEdit edit;
    // Qt hands the menu to the caller, so the unique_ptr frees it once the texts are copied.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        // Drops the mnemonic mark and the shortcut after the tab, so "&Undo\tCtrl+Z" becomes
        // "Undo" and can be compared by plain equality.
        texts.append(action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
    }
    return texts;
}

// Runs handle on the first modal dialog of type T once it is open (a modal exec() is under way meanwhile).
template <typename T> void whenOpen(std::function<void(T*)> handle)
{
    // The caller is about to block in exec(), whose nested loop still delivers timer events. The
    // timer therefore has to be started before the dialog is opened, and it keeps polling until a
    // modal widget of type T appears.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, handle = std::move(handle)] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before handle runs: if handle turns the event loop, another tick would
            // otherwise handle the same dialog twice. deleteLater() keeps the timer, and the
            // lambda holding handle, alive until this call has returned.
            poll->stop();
            poll->deleteLater();
            handle(dialog);
        }
    });
    poll->start(10);
}

class StandardDialogsTest : public AppFixture
{
};

TEST_F(StandardDialogsTest, QtTextsAreSpanishInASpanishLocaleOnly)
{
    // The baseline: without it, "Cancel" after the reset further down would not prove that the
    // Spanish texts were taken away again.
    ASSERT_EQ(cancelText(), "Cancel");
    start(QLocale(QLocale::Spanish, QLocale::Colombia));
    EXPECT_EQ(cancelText(), "Cancelar");
    const QStringList menu = contextMenuTexts();
    for (const char* entry : {"Deshacer", "Cortar", "Pegar"}) {
        EXPECT_TRUE(menu.contains(entry)) << entry << " in " << menu.join(", ").toStdString();
    }
    // Ending the program must also end its translation, since later tests run in the same
    // QApplication.
    program.reset();
    EXPECT_EQ(cancelText(), "Cancel");

    start(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(cancelText(), "Cancel");
    EXPECT_TRUE(contextMenuTexts().contains("Undo"));
}

TEST_F(StandardDialogsTest, TheProgramsOwnDialogsAreSpanishInEveryLocale)
{
    QString ok;
    whenOpen<QMessageBox>([&](QMessageBox* box) {
        ok = box->button(QMessageBox::Ok)->text();
        box->accept();
    });
    QtMessageBox().warning("Título", "Texto");
    EXPECT_EQ(ok, "Aceptar");
    EXPECT_EQ(cancelText(), "Cancel"); // only while the box was open
    EXPECT_FALSE(SpanishQtTexts::active());
}

TEST_F(StandardDialogsTest, ThePhotoDialogOpensInPicturesThenWhereThePreviousPickWas)
{
    const QString pictures = folder() + "/Imágenes";
    const QString camera = folder() + "/camara";
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_TRUE(QDir().mkpath(camera));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(camera + "/auto.jpg", "JPG"));
    const QString settingsFile = folder() + "/config/tesmar.ini";
    QtFilePicker picker(PictureFolderMemory(settingsFile, pictures));

    // Overwritten at each opening of the dialog, so the expectations on one showing must come
    // before the next pickThen().
    struct Seen
    {
        QString folder;
        QString lookIn;
        QString open;
        QString cancel;
        QStringList filters;
    } seen;
    const auto pickThen = [&](std::function<void(QFileDialog*)> act) {
        // Armed before pickPicture(), which returns once the dialog is closed. act is copied into
        // the handler, while seen is captured by reference because it outlives both showings.
        whenOpen<QFileDialog>([&seen, act](QFileDialog* dialog) {
            seen.folder = dialog->directory().path();
            // These object names belong to the widgets of Qt's own file dialog. A native platform
            // dialog has no such children, and findChild() would return null here.
            seen.lookIn = dialog->findChild<QLabel*>("lookInLabel")->text();
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            seen.open = buttons->button(QDialogButtonBox::Open)->text();
            seen.cancel = buttons->button(QDialogButtonBox::Cancel)->text();
            seen.filters = dialog->nameFilters();
            act(dialog);
        });
        return picker.pickPicture(nullptr);
    };

    // The first time: the pictures folder, in Spanish although the locale is not.
    const QString picked = pickThen([&](QFileDialog* dialog) {
        dialog->selectFile(camera + "/auto.jpg");
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // cast still runs the file dialog's own handling of the selected file.
        static_cast<QDialog*>(dialog)->accept(); // as "Abrir" does
    });
    EXPECT_EQ(picked, camera + "/auto.jpg");
    EXPECT_EQ(seen.folder, pictures);
    EXPECT_EQ(seen.lookIn.toStdString(), "Ver en:"); // Qt's own Spanish for "Look in:"
    EXPECT_EQ(seen.open, "&Abrir");
    EXPECT_EQ(seen.cancel, "Cancelar");
    EXPECT_EQ(seen.filters,
              QStringList({"Imágenes (*.jpg *.jpeg *.heic *.heif *.webp *.png *.tif *.tiff *.bmp)",
                           "Todos los archivos (*)"}));
    // What is remembered is the folder of the picked file, not its full path, and it is already in
    // the file while the picker is still alive.
    EXPECT_EQ(QSettings(settingsFile, QSettings::IniFormat).value("fotos/ultima_carpeta").toString(), camera);

    // Then where the last picture came from; cancelling remembers nothing new.
    EXPECT_EQ(pickThen([](QFileDialog* dialog) { dialog->reject(); }), "");
    EXPECT_EQ(seen.folder, camera);
    // A new memory object reads the settings file again, so this checks the stored value and not
    // something the picker holds.
    EXPECT_EQ(PictureFolderMemory(settingsFile, pictures).startFolder(), camera);

    // A remembered folder that is gone falls back to the pictures folder, then to the home folder.
    ASSERT_TRUE(QDir(camera).removeRecursively());
    EXPECT_EQ(PictureFolderMemory(settingsFile, pictures).startFolder(), pictures);
    EXPECT_EQ(PictureFolderMemory(settingsFile, folder() + "/nada").startFolder(), QDir::homePath());
}

} // namespace
