#include "ServerStore.h"

#include "CGoXML.h"
#include "CatalogSession.h"
#include "ServerTestSupport.h"
#include "VehicleCatalog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class FakeServices : public ServerStoreServices
{
public:
    std::optional<QString> password(const ServerAddress&) override
    {
        ++asked;
        return PgTestServer::password();
    }
    void keepPassword(const ServerAddress&, const QString& password) override { kept = password; }
    Choice chooseVersion(const VehicleRecord& mine, const ServerRecord& theirs) override
    {
        shownMine = mine;
        shownTheirs = theirs;
        return choice;
    }
    void tell(const QString&, const QString& text) override { told.append(text); }

    int asked = 0;
    QString kept;
    Choice choice = Choice::Theirs;
    std::optional<VehicleRecord> shownMine;
    std::optional<ServerRecord> shownTheirs;
    QStringList told;
};

// One desk of the program: a catalog session over the server store, its local copy in a folder of its own.
struct Program
{
    explicit Program(const ServerAddress& address)
        : session(folder.path())
        , store(address, session, services)
    {
        store.setReconnectInterval(100);
        session.setStore(&store);
    }
    bool open()
    {
        const bool opened = session.open();
        session.RecordCount = static_cast<qint16>(session.catalog().count());
        return opened;
    }
    VehicleRecord record(int index) { return session.catalog().read(index); }

    QTemporaryDir folder;
    FakeServices services;
    CatalogSession session;
    ServerStore store;
};

// Runs the event loop until done() holds or 5 s have passed.
bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

class ServerStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_SERVER();
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        address = sharedServer().newDatabase();
        ASSERT_TRUE(setup.open(address)) << setup.error.toStdString();
        ASSERT_TRUE(setup.catalog.importAll({vehicleNamed("V-0"), vehicleNamed("V-1"), vehicleNamed("V-2")},
                                            {QStringLiteral("v0.jpg")},
                                            [](const QString&) { return QByteArray("foto v0"); }));
    }
    void TearDown() override { qunsetenv("PGPASSFILE"); }

    std::vector<ServerRecord> rows()
    {
        std::optional<std::vector<ServerRecord>> all = setup.catalog.readAll();
        if (!all && setup.open(address)) {
            // The server was restarted under this check's connection.
            all = setup.catalog.readAll();
        }
        return all ? *all : std::vector<ServerRecord>{};
    }

    ServerAddress address;
    Desk setup{QStringLiteral("preparación")};
};

TEST_F(ServerStoreTest, TheServerRowsBecomeTheDocumentAndEachChangeGoesBackInItsOwnTransaction)
{
    Program desk(address);
    ASSERT_TRUE(desk.open());
    EXPECT_EQ(desk.services.asked, 1);
    EXPECT_EQ(desk.services.kept, PgTestServer::password());
    ASSERT_EQ(desk.session.catalog().count(), 3);
    EXPECT_EQ(desk.record(2).values, vehicleNamed("V-2").values);
    QFile photo(desk.folder.filePath(QStringLiteral("jpg/v0.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), "foto v0");

    VehicleRecord edited = vehicleNamed("V-1");
    edited[VehicleField::Precio] = QStringLiteral("9.999 & <más>\r\n");
    EXPECT_EQ(desk.session.writeBack(1, edited), 16);
    EXPECT_EQ(rows()[1].record.values, edited.values);
    EXPECT_EQ(rows()[1].revision, 2);
    // A write-back that changes nothing sends nothing.
    desk.session.writeBack(1, edited);
    EXPECT_EQ(rows()[1].revision, 2);

    const VehicleCatalog::AppendResult appended = desk.session.append(vehicleNamed("V-3"));
    EXPECT_EQ(appended.index, 3);
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows()[3].record.values, vehicleNamed("V-3").values);
    EXPECT_TRUE(desk.session.remove(0));
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows()[0].record.values, edited.values);

    // The local copy, the file publishing uploads.
    ASSERT_EQ(desk.session.save(), CatalogSession::SaveStatus::Saved);
    CGoXML copy;
    copy.Initialize(99);
    ASSERT_TRUE(copy.OpenFromFile(desk.folder.filePath(QStringLiteral("tesmar.xml")), false));
    EXPECT_EQ(VehicleCatalog(copy).read(0).values, edited.values);
    EXPECT_TRUE(desk.services.told.isEmpty()) << desk.services.told.join('\n').toStdString();
}

TEST_F(ServerStoreTest, ALocalPhotoIsReadAgainAtOpenOnlyWhenItChangedSinceTheLastOne)
{
    Program desk(address);
    ASSERT_TRUE(desk.open());
    const QString path = desk.folder.filePath(QStringLiteral("jpg/v0.jpg"));
    const auto contents = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const auto overwrite = [&path](const QByteArray& bytes, const QDateTime& modified) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush();
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    ASSERT_EQ(contents(), "foto v0");
    const QDateTime downloaded = QFileInfo(path).lastModified();

    // Same size, same time: taken as the file compared last time, not read.
    overwrite("FOTO V0", downloaded);
    ASSERT_TRUE(desk.open());
    EXPECT_EQ(contents(), "FOTO V0");

    // Changed since: read, found different, and fetched from the server again.
    overwrite("FOTO V0", downloaded.addSecs(-60));
    ASSERT_TRUE(desk.open());
    EXPECT_EQ(contents(), "foto v0");

    // A damaged record of the checksums only costs a read.
    QFile index(desk.folder.filePath(QStringLiteral("fotos-servidor.sha256")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("basura\n\n1 2 3\n");
    index.close();
    overwrite("foto v9", QFileInfo(path).lastModified());
    ASSERT_TRUE(desk.open());
    EXPECT_EQ(contents(), "foto v0");
}

TEST_F(ServerStoreTest, AGalleryIsRefusedWhileTheServerCannotKeepIt_error)
{
    Program desk(address);
    ASSERT_TRUE(desk.open());
    // A gallery kept only in the document would be dropped by the next reload from the server.
    EXPECT_FALSE(desk.session.setGallery(0, {QStringLiteral("a.jpg")}));
    EXPECT_TRUE(desk.session.catalog().galleryNames(0).isEmpty());
}

TEST_F(ServerStoreTest, AnotherDesksChangesArriveInTheDocument)
{
    Program mine(address);
    Program theirs(address);
    ASSERT_TRUE(mine.open() && theirs.open());
    std::vector<std::pair<int, CatalogSession::Elsewhere>> elsewhere;
    QObject::connect(&mine.session, &CatalogSession::changedElsewhere, [&](int index, CatalogSession::Elsewhere kind) {
        elsewhere.emplace_back(index, kind);
    });

    VehicleRecord edited = vehicleNamed("V-2");
    edited[VehicleField::Color] = QStringLiteral("Negro");
    theirs.session.writeBack(2, edited);
    ASSERT_TRUE(waitFor([&] { return mine.record(2).values == edited.values; }));
    // A row too long to come with its notice is read.
    edited[VehicleField::Accesorios] = QString(10'000, QLatin1Char('a'));
    theirs.session.writeBack(2, edited);
    ASSERT_TRUE(waitFor([&] { return mine.record(2).values == edited.values; }));

    theirs.session.append(vehicleNamed("V-3"));
    ASSERT_TRUE(waitFor([&] { return mine.session.catalog().count() == 4; }));
    EXPECT_EQ(mine.session.RecordCount, 4);
    EXPECT_EQ(mine.record(3).values, vehicleNamed("V-3").values);

    theirs.session.remove(0);
    ASSERT_TRUE(waitFor([&] { return mine.session.catalog().count() == 3; }));
    EXPECT_EQ(mine.record(0).values, vehicleNamed("V-1").values);

    ASSERT_EQ(elsewhere.size(), 4);
    EXPECT_EQ(elsewhere[0], std::make_pair(2, CatalogSession::Elsewhere::Changed));
    EXPECT_EQ(elsewhere[1], std::make_pair(2, CatalogSession::Elsewhere::Changed));
    EXPECT_EQ(elsewhere[2], std::make_pair(3, CatalogSession::Elsewhere::Appended));
    EXPECT_EQ(elsewhere[3], std::make_pair(0, CatalogSession::Elsewhere::Removed));

    // Changes after the two desks' own: mine still writes from the revision it now knows.
    VehicleRecord again = mine.record(1);
    again[VehicleField::Precio] = QStringLiteral("otro precio");
    mine.session.writeBack(1, again);
    EXPECT_FALSE(mine.services.shownTheirs);
    EXPECT_EQ(rows()[1].record.values, again.values);
}

TEST_F(ServerStoreTest, TheOperatorChoosesBetweenTheirVersionAndMineWhenBothChangedAVehicle)
{
    for (const ServerStoreServices::Choice choice :
         {ServerStoreServices::Choice::Theirs, ServerStoreServices::Choice::Mine}) {
        const QString label = choice == ServerStoreServices::Choice::Mine ? QStringLiteral("mine") : QStringLiteral("theirs");
        SCOPED_TRACE(label.toStdString());
        Program mine(address);
        Program theirs(address);
        ASSERT_TRUE(mine.open() && theirs.open());
        mine.services.choice = choice;
        VehicleRecord theirVersion = theirs.record(0);
        theirVersion[VehicleField::Precio] = QStringLiteral("precio de allá ") + label;
        theirs.session.writeBack(0, theirVersion);

        // Before mine hears of it.
        VehicleRecord myVersion = mine.record(0);
        myVersion[VehicleField::Precio] = QStringLiteral("precio de acá ") + label;
        mine.session.writeBack(0, myVersion);
        ASSERT_TRUE(mine.services.shownTheirs);
        EXPECT_EQ(mine.services.shownTheirs->record.values, theirVersion.values);
        EXPECT_EQ(mine.services.shownMine->values, myVersion.values);

        const VehicleRecord& kept = choice == ServerStoreServices::Choice::Mine ? myVersion : theirVersion;
        EXPECT_EQ(rows()[0].record.values, kept.values);
        EXPECT_EQ(mine.record(0).values, kept.values);
        ASSERT_TRUE(waitFor([&] { return theirs.record(0).values == kept.values; }));
    }
}

TEST_F(ServerStoreTest, AVehicleDeletedElsewhereIsToldAndNotRecreated)
{
    Program mine(address);
    Program theirs(address);
    ASSERT_TRUE(mine.open() && theirs.open());
    theirs.session.remove(1);

    VehicleRecord late = mine.record(1);
    late[VehicleField::Observaciones] = QStringLiteral("Cambio tardío");
    EXPECT_EQ(mine.session.writeBack(1, late), 0);
    ASSERT_EQ(mine.services.told.size(), 1);
    EXPECT_TRUE(mine.services.told[0].contains(QStringLiteral("borró este vehículo")));
    EXPECT_EQ(mine.session.catalog().count(), 2);
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[1].record.values, vehicleNamed("V-2").values);
}

TEST_F(ServerStoreTest, WhileTheServerIsAwayChangesAreRefusedAndItReloadsOnItsReturn)
{
    Program desk(address);
    ASSERT_TRUE(desk.open());
    std::vector<bool> connection;
    QObject::connect(&desk.store, &ServerStore::connectionChanged, [&](bool online) { connection.push_back(online); });
    ASSERT_TRUE(sharedServer().stop());

    VehicleRecord edited = desk.record(0);
    edited[VehicleField::Precio] = QStringLiteral("sin servidor");
    EXPECT_EQ(desk.session.writeBack(0, edited), 0);
    EXPECT_EQ(desk.record(0).values, vehicleNamed("V-0").values) << "the refused change is undone";
    EXPECT_TRUE(desk.session.append(vehicleNamed("V-9")).refusedByStore);
    EXPECT_FALSE(desk.session.remove(0));
    EXPECT_EQ(desk.session.catalog().count(), 3);
    EXPECT_EQ(desk.services.told.size(), 3);
    EXPECT_TRUE(desk.services.told.constFirst().contains(QStringLiteral("No hay conexión")));
    EXPECT_FALSE(desk.store.online());
    ASSERT_FALSE(connection.empty());
    EXPECT_FALSE(connection.front());

    ASSERT_TRUE(sharedServer().start());
    ASSERT_TRUE(waitFor([&] { return desk.store.online(); }));
    EXPECT_TRUE(connection.back());
    EXPECT_EQ(desk.session.writeBack(0, edited), 16);
    EXPECT_EQ(rows()[0].record.values, edited.values);
}

TEST_F(ServerStoreTest, AServerThatCannotBeReachedAtOpenShowsTheLocalCopy)
{
    Program desk(address);
    ASSERT_TRUE(desk.open());
    ASSERT_EQ(desk.session.save(), CatalogSession::SaveStatus::Saved);
    ASSERT_TRUE(sharedServer().stop());
    EXPECT_TRUE(desk.open());
    EXPECT_EQ(desk.session.catalog().count(), 3);
    EXPECT_FALSE(desk.store.online());
    EXPECT_TRUE(desk.services.told.constLast().contains(QStringLiteral("última copia")));
    ASSERT_TRUE(sharedServer().start());
    EXPECT_TRUE(waitFor([&] { return desk.store.online(); }));
}

TEST(ServerStoreDocumentTest, TheDocumentTextKeepsEveryStorableCharacterAndMissingFields)
{
    ServerRecord row;
    row.record = vehicleNamed(QStringLiteral("X"));
    row.record[VehicleField::Observaciones] = QStringLiteral("a < b && c > d\r\n\"'\t]]> \x01" "fin");
    row.record[VehicleField::Foto] = std::nullopt;
    CGoXML doc;
    doc.Initialize(99);
    ASSERT_TRUE(doc.OpenFromString(ServerStore::documentText({row, row}), false));
    VehicleRecord expected = row.record;
    expected[VehicleField::Observaciones] = QStringLiteral("a < b && c > d\r\n\"'\t]]> fin");
    EXPECT_EQ(VehicleCatalog(doc).count(), 2);
    EXPECT_EQ(VehicleCatalog(doc).read(1).values, expected.values);
}

} // namespace
