#include "AppFixture.h"
#include "CGoXML.h"
#include "ServerCommands.h"
#include "ServerDialogs.h"
#include "ServerStore.h"
#include "ServerTestSupport.h"
#include "PictureFileLoader.h"
#include "VehicleCatalog.h"
#include "frmGaleria.h"

#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTimer>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>

namespace {

// Answers the server entries' questions from a script, and records what was offered.
class ScriptedServerDialogs : public ServerDialogs
{
public:
    std::optional<QString> address(QWidget*, const QString& title, const QStringList& remembered) override
    {
        titles.append(title);
        offered.append(remembered);
        if (addresses.isEmpty()) {
            return std::nullopt;
        }
        return addresses.takeFirst();
    }
    QString catalogToUpload(QWidget*, const QString& suggested) override
    {
        suggestedUpload = suggested;
        return upload;
    }
    QString copyFolder(QWidget*) override { return folder; }

    QStringList addresses;
    QString upload;
    QString folder;
    QStringList titles;
    QList<QStringList> offered;
    QString suggestedUpload;
};

// The password from a keyring that holds the right one; the other questions are not expected here.
class KeyringServices : public ServerStoreServices
{
public:
    std::optional<QString> password(const ServerAddress&) override
    {
        ++asked;
        return PgTestServer::password();
    }
    void keepPassword(const ServerAddress&, const QString& password) override { kept = password; }
    Choice chooseVersion(const VehicleRecord&, const ServerRecord&) override { return Choice::Theirs; }
    void tell(const QString&, const QString& text) override { told.append(text); }

    int asked = 0;
    QString kept;
    QStringList told;
};

QString addressText(const ServerAddress& address)
{
    return address.display();
}

class ServerMenuTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        REQUIRE_SERVER();
        // Only the services' password: a ~/.pgpass of the machine must not answer for it.
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        writeFile(catalogPath(),
                  catalogXml({{"A-1", "Mazda", "a1.jpg"}, {"A-2", "Renault", ""}, {"A-3", "Kia", ""}}));
        writePhoto(QStringLiteral("a1.jpg"), QSize(40, 30));
        serverServices = &services;
        serverDialogs = &dialogs;
    }
    void TearDown() override { qunsetenv("PGPASSFILE"); }

    // A new server catalog holding the vehicles; its address as the operator types it.
    QString serverWith(const std::vector<VehicleRecord>& vehicles)
    {
        const ServerAddress address = sharedServer().newDatabase();
        Desk setup(QStringLiteral("preparación"));
        EXPECT_TRUE(setup.open(address)) << setup.error.toStdString();
        if (!vehicles.empty()) {
            EXPECT_TRUE(setup.catalog.importAll(vehicles, {QStringLiteral("v0.jpg")}, [](const QString&) {
                return QByteArray("foto v0");
            }));
        }
        return addressText(address);
    }
    std::vector<ServerRecord> rowsOf(const QString& text)
    {
        Desk reader(QStringLiteral("lectura"));
        EXPECT_TRUE(reader.open(*ServerAddress::parse(text))) << reader.error.toStdString();
        return reader.catalog.readAll().value_or(std::vector<ServerRecord>{});
    }
    QString warnings() const
    {
        QStringList texts;
        for (const RecordingMessageBox::Message& message : messages.messages) {
            texts.append(message.title + QStringLiteral(": ") + message.text);
        }
        return texts.join(QLatin1Char('\n'));
    }
    QAction* entry(const char* name) { return control<QAction>(name); }

    KeyringServices services;
    ScriptedServerDialogs dialogs;
};

TEST_F(ServerMenuTest, TheEntriesAreInTheFileMenuAboveSalirWithTheirKeys)
{
    startShown();
    const QList<QAction*> actions = control<QMenu>("mnuFile")->actions();
    const auto place = [&actions](QAction* action) { return actions.indexOf(action); };
    for (const char* name : {"mnuOpenServer", "mnuUpload", "mnuSaveCopy"}) {
        SCOPED_TRACE(name);
        QAction* action = entry(name);
        ASSERT_NE(action, nullptr);
        EXPECT_LT(place(action), place(entry("mnuExit")));
        // Reachable from the keyboard: an access key, not one the other entries of the menu use.
        const qsizetype amp = action->text().indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0);
        const QChar key = action->text().at(amp + 1).toLower();
        for (QAction* other : actions) {
            const qsizetype otherAmp = other->text().indexOf(QLatin1Char('&'));
            if (other != action && otherAmp >= 0) {
                EXPECT_NE(other->text().at(otherAmp + 1).toLower(), key) << other->text().toStdString();
            }
        }
    }
    EXPECT_EQ(entry("mnuOpenServer")->text(), QStringLiteral("Abrir catálogo del ser&vidor…"));
    EXPECT_EQ(entry("mnuOpenServer")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(entry("mnuUpload")->text(), QStringLiteral("S&ubir catálogo al servidor…"));
    EXPECT_EQ(entry("mnuSaveCopy")->text(), QStringLiteral("Guardar copia como arc&hivo…"));
}

TEST_F(ServerMenuTest, OpeningAServerCatalogShowsItsVehiclesSendsChangesAndRemembersTheAddress)
{
    const QString address = serverWith({vehicleNamed("V-0"), vehicleNamed("V-1")});
    startShown();
    dialogs.addresses = {address};
    trigger("mnuOpenServer");

    ASSERT_NE(program->serverStore(), nullptr) << warnings().toStdString();
    EXPECT_TRUE(program->serverStore()->online());
    EXPECT_TRUE(messages.messages.empty()) << warnings().toStdString();
    EXPECT_EQ(services.asked, 1);
    EXPECT_EQ(services.kept, PgTestServer::password());
    EXPECT_EQ(session().catalog().count(), 2);
    EXPECT_EQ(shownCode(), "V-0");
    EXPECT_TRUE(window().windowTitle().contains(QStringLiteral("1 de 2"))) << window().windowTitle().toStdString();
    // The local copy: the server's photos beside it.
    EXPECT_EQ(readFile(photoPath(QStringLiteral("v0.jpg"))), "foto v0");

    // A change goes to the server as the window writes it back.
    text("txtPrecio")->setText(QStringLiteral("$ 77"));
    click("btnNext");
    EXPECT_EQ(rowsOf(address)[0].record[VehicleField::Precio], QStringLiteral("$ 77"));

    // Remembered, and offered first the next time; never with a password.
    // The local copy is not saved yet: asked first, and saved.
    const QString other = serverWith({vehicleNamed("W-0")});
    dialogs.addresses = {other};
    messages.answersToGive = {0};
    trigger("mnuOpenServer");
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_TRUE(messages.questions[0].text.contains(QStringLiteral("antes de abrir otro")));
    EXPECT_TRUE(readFile(catalogPath()).contains("$ 77"));
    ASSERT_EQ(dialogs.offered.size(), 2);
    EXPECT_EQ(dialogs.offered[1], QStringList{address});
    EXPECT_EQ(shownCode(), "W-0");
    EXPECT_EQ(program->serverCommands().rememberedAddresses(), (QStringList{other, address}));
    QFile settings(folder() + QStringLiteral("/config/tesmar.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains(PgTestServer::password().toUtf8()));
}

TEST_F(ServerMenuTest, TheGalleryWindowKeepsItsPhotosOnTheServer)
{
    VehicleRecord withoutPhoto = vehicleNamed("V-1");
    withoutPhoto[VehicleField::Foto] = QString();
    const QString address = serverWith({vehicleNamed("V-0"), withoutPhoto});
    startShown();
    dialogs.addresses = {address};
    trigger("mnuOpenServer");
    ASSERT_NE(program->serverStore(), nullptr) << warnings().toStdString();
    click("btnNext");

    // The menu entry opens the window on a server catalog too.
    bool opened = false;
    QTimer::singleShot(0, [&opened] {
        if (auto* gallery = qobject_cast<frmGaleria*>(QApplication::activeModalWidget())) {
            opened = true;
            if (qEnvironmentVariableIsSet("TESMAR_SCREENSHOT")) {
                gallery->grab().save(qEnvironmentVariable("TESMAR_SCREENSHOT"));
            }
            gallery->close();
        }
    });
    trigger("mnuGaleria");
    EXPECT_TRUE(opened);
    EXPECT_TRUE(messages.messages.empty()) << warnings().toStdString();

    QTemporaryDir picked;
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picked.filePath(QStringLiteral("cian.jpg"))));
    frmGaleria gallery(session(), 1, messages, picker, std::make_shared<PictureFileLoader>(), &window());
    gallery.show();
    gallery.addFiles({picked.filePath(QStringLiteral("cian.jpg"))});
    ASSERT_TRUE(waitFor([&gallery] { return !gallery.isAdding(); }, 30'000));
    ASSERT_EQ(gallery.names().size(), 1);
    const QString name = gallery.names().constFirst();

    const ServerRecord row = rowsOf(address)[1];
    EXPECT_EQ(ServerCatalog::galleryNames(row.gallery), gallery.names());
    // The first photo became the vehicle's photo, and that went up too.
    ASSERT_FALSE(row.record[VehicleField::Foto].value_or(QString()).isEmpty());
    Desk reader(QStringLiteral("lectura"));
    ASSERT_TRUE(reader.open(*ServerAddress::parse(address)));
    EXPECT_EQ(reader.catalog.photo(*row.record[VehicleField::Foto]), readFile(photoPath(*row.record[VehicleField::Foto])));
    for (const QString& file : ServerCatalog::galleryFiles(name)) {
        EXPECT_EQ(reader.catalog.photo(file), readFile(photoPath(file))) << file.toStdString();
    }
    EXPECT_TRUE(messages.messages.empty()) << warnings().toStdString();
}

TEST_F(ServerMenuTest, AnAddressThatCannotBeOpenedLeavesTheWindowsCatalogAsItWas_error)
{
    startShown();
    struct Case
    {
        const char* address;
        const char* told;
    };
    const Case cases[] = {
        {"postgresql://ana:secreto@127.0.0.1:5432/base", "no puede llevar la contraseña"},
        {"servidor:5432/base", "no es la dirección de un servidor"},
        // Nothing listens on port 1.
        {"postgresql://tesmar@127.0.0.1:1/catalogo", "sigue siendo el mismo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        messages.messages.clear();
        dialogs.addresses = {QString::fromUtf8(c.address)};
        trigger("mnuOpenServer");
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(messages.messages[0].text.contains(QString::fromUtf8(c.told))) << warnings().toStdString();
        EXPECT_FALSE(messages.messages[0].text.contains(QStringLiteral("secreto")));
        EXPECT_EQ(program->serverStore(), nullptr);
        EXPECT_EQ(session().catalog().count(), 3);
        EXPECT_EQ(shownCode(), "A-1");
    }
    EXPECT_TRUE(program->serverCommands().rememberedAddresses().isEmpty());

    // Unsaved changes the operator does not want to leave: nothing is asked of the server.
    const QString address = serverWith({vehicleNamed("V-0")});
    text("txtColor")->setText(QStringLiteral("sin guardar"));
    messages.answersToGive = {2};
    dialogs.addresses = {address};
    trigger("mnuOpenServer");
    EXPECT_EQ(program->serverStore(), nullptr);
    EXPECT_EQ(services.asked, 0);
    EXPECT_EQ(text("txtColor")->text(), "sin guardar");

    // The operator cancels the address: nothing happens.
    messages.messages.clear();
    trigger("mnuOpenServer");
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(program->serverStore(), nullptr);
}

TEST_F(ServerMenuTest, UploadingACatalogFillsAnEmptyServerCatalogAndRefusesOneThatIsNot)
{
    const QString address = serverWith({});
    startShown();
    dialogs.upload = catalogPath();
    dialogs.addresses = {address};
    messages.answersToGive = {1}; // not opened afterwards
    trigger("mnuUpload");
    EXPECT_EQ(dialogs.suggestedUpload, catalogPath());
    EXPECT_TRUE(messages.messages.empty()) << warnings().toStdString();
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_TRUE(messages.questions[0].text.contains(QStringLiteral("Se copiaron 3 vehículos y 1 fotos")))
        << messages.questions[0].text.toStdString();
    const std::vector<ServerRecord> rows = rowsOf(address);
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].record.values, session().catalog().read(i).values);
    }
    EXPECT_EQ(program->serverStore(), nullptr);

    // Once more into the same catalog: refused, the server as it was.
    dialogs.addresses = {address};
    trigger("mnuUpload");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("ya tiene 3 vehículos"))) << warnings().toStdString();
    EXPECT_EQ(rowsOf(address).size(), 3u);

    // Into another empty one, then opened in the window.
    const QString second = serverWith({});
    dialogs.addresses = {second};
    messages.answersToGive = {0};
    trigger("mnuUpload");
    ASSERT_NE(program->serverStore(), nullptr) << warnings().toStdString();
    EXPECT_EQ(program->serverStore()->address(), *ServerAddress::parse(second));
    EXPECT_EQ(session().catalog().count(), 3);
    EXPECT_EQ(program->serverCommands().rememberedAddresses(), (QStringList{second, address}));
}

TEST_F(ServerMenuTest, SavingACopyWritesTheServersCatalogAsACatalogFileWithItsPhotos)
{
    const QString address = serverWith({vehicleNamed("V-0"), vehicleNamed("V-1")});
    startShown();
    dialogs.addresses = {address};
    trigger("mnuOpenServer");
    ASSERT_NE(program->serverStore(), nullptr) << warnings().toStdString();

    // From the window's server: no address asked.
    QTemporaryDir target;
    dialogs.folder = target.path();
    trigger("mnuSaveCopy");
    EXPECT_EQ(dialogs.offered.size(), 1);
    EXPECT_TRUE(messages.messages.empty()) << warnings().toStdString();
    ASSERT_EQ(messages.notices.size(), 1u);
    EXPECT_TRUE(messages.notices[0].text.contains(QStringLiteral("2 vehículos y 1 fotos")));
    CGoXML copy;
    copy.Initialize(99);
    ASSERT_TRUE(copy.OpenFromFile(target.filePath(QStringLiteral("tesmar.xml")), false));
    VehicleCatalog copied(copy);
    ASSERT_EQ(copied.count(), 2);
    EXPECT_EQ(copied.read(1).values, vehicleNamed("V-1").values);
    EXPECT_EQ(readFile(target.filePath(QStringLiteral("jpg/v0.jpg"))), "foto v0");

    // A folder with a catalog already: refused before anything is read.
    const QByteArray before = readFile(target.filePath(QStringLiteral("tesmar.xml")));
    trigger("mnuSaveCopy");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("no se sobrescribe")));
    EXPECT_EQ(readFile(target.filePath(QStringLiteral("tesmar.xml"))), before);
}

TEST_F(ServerMenuTest, SavingACopyWithAFileCatalogInTheWindowAsksForTheServer)
{
    const QString address = serverWith({vehicleNamed("V-0")});
    startShown();
    QTemporaryDir target;
    dialogs.folder = target.filePath(QStringLiteral("nueva"));
    dialogs.addresses = {address};
    trigger("mnuSaveCopy");
    EXPECT_EQ(dialogs.titles, QStringList{QStringLiteral("Guardar copia como archivo")});
    EXPECT_TRUE(messages.messages.empty()) << warnings().toStdString();
    CGoXML copy;
    copy.Initialize(99);
    ASSERT_TRUE(copy.OpenFromFile(target.filePath(QStringLiteral("nueva/tesmar.xml")), false));
    EXPECT_EQ(VehicleCatalog(copy).read(0).values, vehicleNamed("V-0").values);
    // The window's own catalog is untouched.
    EXPECT_EQ(program->serverStore(), nullptr);
    EXPECT_EQ(session().catalog().count(), 3);
}

} // namespace
