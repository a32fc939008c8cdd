/*
 * Runs whole desks against the test server, each a CatalogSession over a ServerStore with a folder
 * of its own. A change made through a session is written to the server, and the other desks take
 * it in while the event loop runs. Between those runs a desk keeps the revisions it last saw,
 * which lets one thread set up conflicts by writing on one desk and then on the other.
 * FakeServices answers in the operator's place and records what was shown, while a separate
 * connection reads the rows the server really holds.
 */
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

// Answers the store without dialogs and keeps what it was given. shownMine and shownTheirs stay
// empty until chooseVersion is called, so an empty shownTheirs proves that the operator was not
// asked. A test sets choice before the write that is to conflict.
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
        // A short interval, so that a desk finds a restarted server well within the 5 s waitFor
        // allows.
        store.setReconnectInterval(100);
        session.setStore(&store);
    }
    // Can be called again on the same desk, which loads the catalog anew over the same folder.
    // Several tests use that as a restart of the program.
    bool open()
    {
        const bool opened = session.open();
        // Starts RecordCount at the number of vehicles just loaded. Tests later compare it after
        // changes from other desks, so it needs the right starting value.
        session.RecordCount = static_cast<qint16>(session.catalog().count());
        return opened;
    }
    VehicleRecord record(int index) { return session.catalog().read(index); }

    // The order of these members matters. They are built from top to bottom, so the folder exists
    // when session takes its path, and session and services exist when store is given them. They
    // go in reverse, the store first and the folder last.
    QTemporaryDir folder;
    FakeServices services;
    CatalogSession session;
    ServerStore store;
};

// Runs the event loop until done() holds or 5 s have passed.
bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    // processEvents returns early when nothing is pending, so this polls. done() is asked once
    // more on return, so a condition met in the last round still counts; since it runs many times,
    // it should only look and not change anything.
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
        // Keeps libpq from finding a password in the ~/.pgpass of whoever runs the tests. The
        // store then has to ask for it, which the tests count.
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        address = sharedServer().newDatabase();
        ASSERT_TRUE(setup.open(address)) << setup.error.toStdString();
        // Gives the tests their starting point: V-0, V-1 and V-2 at places 0 to 2, each at
        // revision 1, and one photo. It is in place before a desk opens.
        ASSERT_TRUE(setup.catalog.importAll({vehicleNamed("V-0"), vehicleNamed("V-1"), vehicleNamed("V-2")},
                                            {QStringLiteral("v0.jpg")},
                                            [](const QString&) { return QByteArray("foto v0"); }));
    }
    void TearDown() override { qunsetenv("PGPASSFILE"); }

    // Reads through the connection of setup and not through a desk, so it shows what the server
    // holds whatever a desk's document says. After a restart the first reading fails on the dead
    // connection, and it is opened again for one more try.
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
    // Opening asks for the password once, and the one that worked is handed back through
    // keepPassword.
    EXPECT_EQ(desk.services.asked, 1);
    EXPECT_EQ(desk.services.kept, PgTestServer::password());
    ASSERT_EQ(desk.session.catalog().count(), 3);
    EXPECT_EQ(desk.record(2).values, vehicleNamed("V-2").values);
    // Opening also brings the photos into the jpg folder of the desk.
    QFile photo(desk.folder.filePath(QStringLiteral("jpg/v0.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), "foto v0");

    VehicleRecord edited = vehicleNamed("V-1");
    edited[VehicleField::Precio] = QStringLiteral("9.999 & <más>\r\n");
    // The return value is the number of fields written, sixteen for a whole vehicle. A refused
    // write-back returns 0, as later tests show.
    EXPECT_EQ(desk.session.writeBack(1, edited), 16);
    EXPECT_EQ(rows()[1].record.values, edited.values);
    EXPECT_EQ(rows()[1].revision, 2);
    // A write-back that changes nothing sends nothing.
    desk.session.writeBack(1, edited);
    // Still 2. A write sent without need would make it 3 and turn an edit waiting on another desk
    // into a conflict.
    EXPECT_EQ(rows()[1].revision, 2);

    const VehicleCatalog::AppendResult appended = desk.session.append(vehicleNamed("V-3"));
    EXPECT_EQ(appended.index, 3);
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows()[3].record.values, vehicleNamed("V-3").values);
    EXPECT_TRUE(desk.session.remove(0));
    ASSERT_EQ(rows().size(), 3u);
    // V-0 is gone, so the edited V-1 has moved up from place 1 to 0, on the server as in the
    // document.
    EXPECT_EQ(rows()[0].record.values, edited.values);

    // The local copy, the file publishing uploads.
    ASSERT_EQ(desk.session.save(), CatalogSession::SaveStatus::Saved);
    // Read with a document of its own, so that the file on disk is checked and not what the
    // session holds in memory.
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
    // The flush comes before the time is set. Bytes still in the buffer would be written on
    // closing and give the file a new time, which would spoil the comparison of times.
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
    // The local bytes differ from the server's and still stay. Size and time matched the record,
    // and that is what proves the file was not read.
    EXPECT_EQ(contents(), "FOTO V0");

    // Changed since: read, found different, and fetched from the server again.
    overwrite("FOTO V0", downloaded.addSecs(-60));
    ASSERT_TRUE(desk.open());
    // The time was set 60 s back, not forward, so it is a difference in time that counts and not
    // being newer.
    EXPECT_EQ(contents(), "foto v0");

    // A damaged record of the checksums only costs a read.
    QFile index(desk.folder.filePath(QStringLiteral("fotos-servidor.sha256")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("basura\n\n1 2 3\n");
    index.close();
    // The seven bytes and the time match the file now on disk, so with the record intact this
    // would pass as unchanged. That the server's photo comes back shows that an unreadable record
    // leads to a read and a comparison.
    overwrite("foto v9", QFileInfo(path).lastModified());
    ASSERT_TRUE(desk.open());
    EXPECT_EQ(contents(), "foto v0");
}

// Puts a gallery picture's two files into the desk's photo folder, as the gallery window stores them.
void putPicture(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    // galleryFiles gives two paths per picture, below galeria/ and galeria/480/, and both are
    // written.
    for (const QString& file : ServerCatalog::galleryFiles(name)) {
        const QString path = folder.filePath(QStringLiteral("jpg/") + file);
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Each file ends with its own path, such as "uno galeria/g1.jpg", so the picture and its
        // preview differ and mixing them up is noticed.
        out.write(bytes + ' ' + file.toUtf8());
    }
}

QByteArray pictureOf(const QTemporaryDir& folder, const QString& file)
{
    QFile in(folder.filePath(QStringLiteral("jpg/") + file));
    // A file that cannot be opened gives a text of its own, so it is not mistaken for an empty
    // file.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

TEST_F(ServerStoreTest, AGalleryIsKeptOnTheServerAndReachesTheOtherDesksWithItsPictures)
{
    Program mine(address);
    Program theirs(address);
    ASSERT_TRUE(mine.open() && theirs.open());
    putPicture(mine.folder, QStringLiteral("g1.jpg"), "uno");
    putPicture(mine.folder, QStringLiteral("g2.jpg"), "dos");
    const QStringList gallery{QStringLiteral("g1.jpg"), QStringLiteral("g2.jpg")};
    ASSERT_TRUE(mine.session.setGallery(1, gallery));
    EXPECT_EQ(ServerCatalog::galleryNames(rows()[1].gallery), gallery);
    // The preview goes up together with the picture, under its path relative to the photo folder.
    EXPECT_EQ(setup.catalog.photo(QStringLiteral("galeria/480/g2.jpg")), QByteArray("dos galeria/480/g2.jpg"));

    // The other desk hears of it: the list, then both files of each picture, fetched.
    ASSERT_TRUE(waitFor([&] { return theirs.session.catalog().galleryNames(1) == gallery; }));
    for (const QString& file : {QStringLiteral("galeria/g1.jpg"), QStringLiteral("galeria/480/g1.jpg"),
                                QStringLiteral("galeria/g2.jpg"), QStringLiteral("galeria/480/g2.jpg")}) {
        // There is no second wait here, so the files have to be on disk by the time the waiting
        // above sees the list in the document.
        EXPECT_EQ(pictureOf(theirs.folder, file), pictureOf(mine.folder, file)) << file.toStdString();
    }

    // A field write-back there keeps the list; the element follows the sixteen fields as in a catalog file.
    VehicleRecord edited = theirs.record(1);
    edited[VehicleField::Precio] = QStringLiteral("1.000");
    // The record holds only the sixteen fields and says nothing of the gallery. The write must
    // leave the list in the row alone, or editing a price would empty the gallery.
    ASSERT_EQ(theirs.session.writeBack(1, edited), 16);
    EXPECT_EQ(ServerCatalog::galleryNames(rows()[1].gallery), gallery);
    ASSERT_TRUE(waitFor([&] { return mine.record(1).values == edited.values; }));
    EXPECT_EQ(mine.session.catalog().galleryNames(1), gallery);
    // This desk opens after the changes and so gets the list and the pictures from its first
    // loading, not from notices.
    Program third(address);
    ASSERT_TRUE(third.open());
    EXPECT_EQ(third.session.catalog().galleryNames(1), gallery);
    // Vehiculo[1] is the vehicle at index 1, the second one. The paths of CGoXML count from 0, not
    // from 1 as XPath does.
    EXPECT_TRUE(third.session.CatalogDoc()
                    .ReadNodeXML(QStringLiteral("/Catalogo/Vehiculo[1]"))
                    .endsWith(QStringLiteral("</Vendido><Galeria><Imagen>g1.jpg</Imagen><Imagen>g2.jpg</Imagen>"
                                             "</Galeria></Vehiculo>")));
    EXPECT_EQ(pictureOf(third.folder, QStringLiteral("galeria/480/g1.jpg")), "uno galeria/480/g1.jpg");

    // A picture turned in place goes up again and the others fetch it anew.
    putPicture(mine.folder, QStringLiteral("g1.jpg"), "uno girada");
    // The names are the same as before, so comparing lists would not show that anything changed.
    // This call tells which pictures have new bytes to send.
    ASSERT_TRUE(mine.session.galleryPicturesChanged(1, {QStringLiteral("g1.jpg")}));
    EXPECT_EQ(setup.catalog.photo(QStringLiteral("galeria/g1.jpg")), QByteArray("uno girada galeria/g1.jpg"));
    EXPECT_TRUE(waitFor([&] { return pictureOf(theirs.folder, QStringLiteral("galeria/g1.jpg")) == "uno girada galeria/g1.jpg"; }));

    // Emptied here, emptied there.
    ASSERT_TRUE(mine.session.setGallery(1, {}));
    EXPECT_FALSE(rows()[1].gallery);
    EXPECT_TRUE(waitFor([&] { return theirs.session.catalog().galleryNames(1).isEmpty(); }));
    EXPECT_TRUE(mine.services.told.isEmpty()) << mine.services.told.join('\n').toStdString();
    EXPECT_TRUE(theirs.services.told.isEmpty()) << theirs.services.told.join('\n').toStdString();
}

TEST_F(ServerStoreTest, AtOpenOnlyTheGalleryPicturesMissingOrDifferentAreFetched)
{
    std::optional<ServerRecord> row;
    ASSERT_TRUE(setup.catalog.read(rows()[0].id, row) && row);
    // The fields go back as they were read; the write is only there to give the row a gallery
    // before a desk opens.
    ASSERT_EQ(setup.catalog.update(row->id, row->revision, row->record, QStringList{QStringLiteral("g.jpg")}).status,
              ServerCatalog::Outcome::Status::Done);
    for (const QString& file : ServerCatalog::galleryFiles(QStringLiteral("g.jpg")) +
                                   ServerCatalog::galleryFiles(QStringLiteral("suelta.jpg"))) {
        // suelta.jpg is stored in the same way but named by no gallery, which is the case checked
        // further down.
        ASSERT_TRUE(setup.catalog.putPhoto(file, "servidor " + file.toUtf8()));
    }
    Program desk(address);
    ASSERT_TRUE(desk.open());
    EXPECT_EQ(pictureOf(desk.folder, QStringLiteral("galeria/g.jpg")), "servidor galeria/g.jpg");
    EXPECT_EQ(pictureOf(desk.folder, QStringLiteral("galeria/480/g.jpg")), "servidor galeria/480/g.jpg");
    // A picture no gallery names any more is not brought back.
    EXPECT_EQ(pictureOf(desk.folder, QStringLiteral("galeria/suelta.jpg")), "<missing>");

    // A damaged local copy is fetched again; a missing one too.
    QFile damaged(desk.folder.filePath(QStringLiteral("jpg/galeria/g.jpg")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("dañada");
    damaged.flush();
    // An hour back, so that the file no longer matches the size and time noted when it was
    // fetched. The flush above keeps the closing from changing the time again.
    ASSERT_TRUE(damaged.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    damaged.close();
    ASSERT_TRUE(QFile::remove(desk.folder.filePath(QStringLiteral("jpg/galeria/480/g.jpg"))));
    ASSERT_TRUE(desk.open());
    EXPECT_EQ(pictureOf(desk.folder, QStringLiteral("galeria/g.jpg")), "servidor galeria/g.jpg");
    EXPECT_EQ(pictureOf(desk.folder, QStringLiteral("galeria/480/g.jpg")), "servidor galeria/480/g.jpg");
}

TEST_F(ServerStoreTest, AGalleryChangedOnBothDesksIsNeverLostSilently)
{
    Program mine(address);
    Program theirs(address);
    ASSERT_TRUE(mine.open() && theirs.open());
    putPicture(mine.folder, QStringLiteral("mia.jpg"), "mía");
    putPicture(theirs.folder, QStringLiteral("suya.jpg"), "suya");

    // Only their fields changed meanwhile: the list goes on top of them, and the fields come here, unasked.
    VehicleRecord theirFields = theirs.record(0);
    theirFields[VehicleField::Color] = QStringLiteral("Rojo de allá");
    ASSERT_EQ(theirs.session.writeBack(0, theirFields), 16);
    // The row is at revision 2 while this desk knows 1, yet the list on the server is still the
    // one it started from. Nothing of theirs would be lost, so no choice is put to the operator.
    EXPECT_TRUE(mine.session.setGallery(0, {QStringLiteral("mia.jpg")}));
    EXPECT_FALSE(mine.services.shownTheirs);
    EXPECT_EQ(rows()[0].record.values, theirFields.values);
    EXPECT_EQ(ServerCatalog::galleryNames(rows()[0].gallery), QStringList{QStringLiteral("mia.jpg")});
    EXPECT_EQ(mine.record(0).values, theirFields.values);
    // Their desk has to know the new list before it changes it. Otherwise its own write just below
    // would be the late one and the roles would be reversed.
    ASSERT_TRUE(waitFor([&] { return theirs.session.catalog().galleryNames(0) == QStringList{"mia.jpg"}; }));

    // Both changed the list: theirs, first on the server, stays and is shown here, and the operator is told.
    ASSERT_TRUE(theirs.session.setGallery(0, {QStringLiteral("suya.jpg")}));
    // Here the list itself has changed on the server since this desk last saw it. The call returns
    // false, and the document takes their list in place of the one that was tried.
    EXPECT_FALSE(mine.session.setGallery(0, {QStringLiteral("mia.jpg"), QStringLiteral("otra.jpg")}));
    ASSERT_EQ(mine.services.told.size(), 1);
    EXPECT_TRUE(mine.services.told[0].contains(QStringLiteral("cambió las fotos")));
    EXPECT_EQ(mine.session.catalog().galleryNames(0), QStringList{QStringLiteral("suya.jpg")});
    EXPECT_EQ(ServerCatalog::galleryNames(rows()[0].gallery), QStringList{QStringLiteral("suya.jpg")});

    // Their list changed while mine wrote fields and kept them: the fields are mine, the list stays theirs.
    ASSERT_TRUE(waitFor([&] { return mine.services.told.size() == 1 && mine.store.online(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(theirs.session.setGallery(0, {}));
    // The choice is about the fields only. The write-back still sends no list, so keeping my
    // fields does not bring back the gallery they emptied.
    mine.services.choice = ServerStoreServices::Choice::Mine;
    VehicleRecord myFields = mine.record(0);
    myFields[VehicleField::Precio] = QStringLiteral("precio de acá");
    ASSERT_EQ(mine.session.writeBack(0, myFields), 16);
    ASSERT_TRUE(mine.services.shownTheirs);
    EXPECT_EQ(rows()[0].record.values, myFields.values);
    EXPECT_FALSE(rows()[0].gallery);
    EXPECT_TRUE(mine.session.catalog().galleryNames(0).isEmpty());

    // A vehicle deleted elsewhere: told, and gone here too.
    theirs.session.remove(2);
    EXPECT_FALSE(mine.session.setGallery(2, {QStringLiteral("mia.jpg")}));
    EXPECT_TRUE(mine.services.told.constLast().contains(QStringLiteral("borró este vehículo")));
    // The failed call also takes the vehicle out of this desk's document, without waiting for the
    // notice.
    EXPECT_EQ(mine.session.catalog().count(), 2);
}

TEST_F(ServerStoreTest, AGalleryIsRefusedWhileTheServerIsAway_error)
{
    Program desk(address);
    ASSERT_TRUE(desk.open());
    putPicture(desk.folder, QStringLiteral("g.jpg"), "g");
    ASSERT_TRUE(sharedServer().stop());
    EXPECT_FALSE(desk.session.setGallery(0, {QStringLiteral("g.jpg")}));
    // The refused list is taken back out of the document, which therefore does not show a gallery
    // the server lacks.
    EXPECT_TRUE(desk.session.catalog().galleryNames(0).isEmpty());
    EXPECT_FALSE(desk.session.galleryPicturesChanged(0, {QStringLiteral("g.jpg")}));
    EXPECT_TRUE(desk.services.told.constFirst().contains(QStringLiteral("No hay conexión")));
    ASSERT_TRUE(sharedServer().start());
    ASSERT_TRUE(waitFor([&] { return desk.store.online(); }));
    // The same call goes through once the desk is connected again, so the refusal left nothing
    // behind that blocks it.
    EXPECT_TRUE(desk.session.setGallery(0, {QStringLiteral("g.jpg")}));
    EXPECT_EQ(ServerCatalog::galleryNames(rows()[0].gallery), QStringList{QStringLiteral("g.jpg")});
}

TEST_F(ServerStoreTest, AnotherDesksChangesArriveInTheDocument)
{
    Program mine(address);
    Program theirs(address);
    ASSERT_TRUE(mine.open() && theirs.open());
    std::vector<std::pair<int, CatalogSession::Elsewhere>> elsewhere;
    // Records the place and kind of each change reported, in order. The list is compared as a
    // whole at the end, so a change reported twice would fail the test too.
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
    // One appended with its gallery already (as a copy program would).
    ASSERT_TRUE(setup.catalog.insert(vehicleNamed("V-4"), {QStringLiteral("g.jpg")}));
    ASSERT_TRUE(waitFor([&] { return mine.session.catalog().count() == 5; }));
    EXPECT_EQ(mine.session.catalog().galleryNames(4), QStringList{QStringLiteral("g.jpg")});
    setup.catalog.remove(rows()[4].id, rows()[4].revision);
    ASSERT_TRUE(waitFor([&] { return mine.session.catalog().count() == 4; }));
    // Drops the reports about V-4, which came and went in between. The two changes of V-2 and the
    // append of V-3 remain, so the removal below becomes entry 3.
    elsewhere.erase(elsewhere.begin() + 3, elsewhere.end());

    theirs.session.remove(0);
    ASSERT_TRUE(waitFor([&] { return mine.session.catalog().count() == 3; }));
    EXPECT_EQ(mine.record(0).values, vehicleNamed("V-1").values);

    ASSERT_EQ(elsewhere.size(), 4);
    EXPECT_EQ(elsewhere[0], std::make_pair(2, CatalogSession::Elsewhere::Changed));
    EXPECT_EQ(elsewhere[1], std::make_pair(2, CatalogSession::Elsewhere::Changed));
    EXPECT_EQ(elsewhere[2], std::make_pair(3, CatalogSession::Elsewhere::Appended));
    // The place reported is the one the vehicle had before it was removed.
    EXPECT_EQ(elsewhere[3], std::make_pair(0, CatalogSession::Elsewhere::Removed));

    // Changes after the two desks' own: mine still writes from the revision it now knows.
    VehicleRecord again = mine.record(1);
    again[VehicleField::Precio] = QStringLiteral("otro precio");
    mine.session.writeBack(1, again);
    // Had the desk kept the old revision, the write would have conflicted and the two versions
    // would have been shown.
    EXPECT_FALSE(mine.services.shownTheirs);
    EXPECT_EQ(rows()[1].record.values, again.values);
}

TEST_F(ServerStoreTest, AppendsFromTwoDesksAtOnceBothArrive)
{
    Program mine(address);
    Program theirs(address);
    ASSERT_TRUE(mine.open() && theirs.open());
    // Each appends before hearing of the other's.
    ASSERT_EQ(mine.session.append(vehicleNamed("M-1")).index, 3);
    // Both desks answer 3 because the index is the place in their own document, where the other's
    // vehicle is not known yet. It says nothing about the place on the server.
    ASSERT_EQ(theirs.session.append(vehicleNamed("T-1")).index, 3);
    const auto codes = [](Program& desk) {
        QStringList list;
        for (int i = 0; i < desk.session.catalog().count(); ++i) {
            list.append(desk.record(i)[VehicleField::Codigo].value_or(QString()));
        }
        // Sorted because only the set of vehicles is compared here, not their order in the two
        // documents.
        list.sort();
        return list;
    };
    const QStringList all{"M-1", "T-1", "V-0", "V-1", "V-2"};
    ASSERT_TRUE(waitFor([&] { return codes(mine) == all && codes(theirs) == all; }))
        << codes(mine).join(' ').toStdString() << " / " << codes(theirs).join(' ').toStdString();
    EXPECT_EQ(mine.session.RecordCount, 5);
    EXPECT_EQ(theirs.session.RecordCount, 5);
    EXPECT_EQ(rows().size(), 5u);

    // Each desk still writes to the right row afterwards.
    for (Program* desk : {&mine, &theirs}) {
        for (int i = 0; i < 5; ++i) {
            VehicleRecord record = desk->record(i);
            // Each desk edits the vehicle the other one appended. If hearing of it had upset the
            // link between places and row ids, the mark would land on another row or the write
            // would be refused.
            if (record[VehicleField::Codigo] == (desk == &mine ? "T-1" : "M-1")) {
                record[VehicleField::Observaciones] = QStringLiteral("visto");
                ASSERT_EQ(desk->session.writeBack(i, record), 16);
            }
        }
    }
    for (const ServerRecord& row : rows()) {
        const bool seen = row.record[VehicleField::Codigo] == "T-1" || row.record[VehicleField::Codigo] == "M-1";
        // Goes over all the rows, so a mark on the wrong vehicle fails just as a missing one does.
        EXPECT_EQ(row.record[VehicleField::Observaciones] == "visto", seen);
    }
    EXPECT_TRUE(mine.services.told.isEmpty() && theirs.services.told.isEmpty());
}

TEST_F(ServerStoreTest, ElementsTheServerDoesNotKeepStayInTheDocumentThroughAReload)
{
    Program desk(address);
    ASSERT_TRUE(desk.open());
    CGoXML& doc = desk.session.CatalogDoc();
    // Adds an element that has no counterpart in the server's rows. Only this document knows it,
    // so a reload that simply replaced the document would lose it.
    ASSERT_TRUE(doc.InsertNode(VehicleCatalog::recordPath(1), "Garantia", "12 meses", "tipo", "extendida", 1));
    ASSERT_TRUE(desk.session.setGallery(1, {QStringLiteral("g.jpg")}));
    const QString shown = doc.ReadNodeXML(VehicleCatalog::recordPath(1));
    ASSERT_TRUE(shown.contains(QStringLiteral("<Garantia tipo=\"extendida\">12 meses</Garantia><Galeria>")));

    // Everything read again (another desk replaced the catalog): the element is still there, after the fields.
    Program other(address);
    ASSERT_TRUE(other.open());
    VehicleRecord edited = other.record(0);
    edited[VehicleField::Precio] = QStringLiteral("leído de nuevo");
    ASSERT_EQ(other.session.writeBack(0, edited), 16);
    // Sends the notice of a replaced catalog by hand. An import would send it too, but it is
    // refused when the catalog already holds vehicles.
    ASSERT_TRUE(setup.connection.exec("SELECT pg_notify('tesmar_catalogo', 'r')").ok());
    ASSERT_TRUE(waitFor([&] { return desk.record(0).values == edited.values; }));
    EXPECT_EQ(doc.ReadNodeXML(VehicleCatalog::recordPath(1)), shown);
    // One element in the whole catalog: the reload neither doubled it nor gave it to another
    // vehicle as well.
    EXPECT_EQ(doc.NodeCount(QStringLiteral("/Catalogo/Vehiculo/Garantia")), 1);

    // The local copy shown while the server was away keeps them too once the server is back.
    ASSERT_EQ(desk.session.save(), CatalogSession::SaveStatus::Saved);
    ASSERT_TRUE(sharedServer().stop());
    // With the server stopped this loads the copy just saved. The element then has to survive the
    // step from that file back to the server's rows.
    ASSERT_TRUE(desk.open());
    ASSERT_FALSE(desk.store.online());
    ASSERT_TRUE(sharedServer().start());
    ASSERT_TRUE(waitFor([&] { return desk.store.online(); }));
    EXPECT_EQ(doc.ReadNodeXML(VehicleCatalog::recordPath(1)), shown);
    EXPECT_EQ(doc.NodeCount(QStringLiteral("/Catalogo/Vehiculo/Garantia")), 1);
}

TEST_F(ServerStoreTest, TheOperatorChoosesBetweenTheirVersionAndMineWhenBothChangedAVehicle)
{
    for (const ServerStoreServices::Choice choice :
         {ServerStoreServices::Choice::Theirs, ServerStoreServices::Choice::Mine}) {
        // The label goes into the prices so that the second pass writes other texts than the
        // first. Without it their second write-back would find its price already stored, send
        // nothing, and there would be no conflict to settle.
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
        // When theirs is chosen, my document must change too, or the desk would go on showing an
        // edit that was never stored.
        EXPECT_EQ(mine.record(0).values, kept.values);
        // Either way both desks end up with the same version. When mine is chosen, the other desk
        // learns of it by notice.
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
    // No field was written. The vehicle disappears from this document as well, so the count below
    // is 2 and V-2 moves up to place 1.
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
    // This write is the first thing to run into the stopped server. The store goes offline and the
    // document gets its old values back.
    EXPECT_EQ(desk.session.writeBack(0, edited), 0);
    EXPECT_EQ(desk.record(0).values, vehicleNamed("V-0").values) << "the refused change is undone";
    EXPECT_TRUE(desk.session.append(vehicleNamed("V-9")).refusedByStore);
    EXPECT_FALSE(desk.session.remove(0));
    EXPECT_EQ(desk.session.catalog().count(), 3);
    // One message for each of the three refused actions.
    EXPECT_EQ(desk.services.told.size(), 3);
    EXPECT_TRUE(desk.services.told.constFirst().contains(QStringLiteral("No hay conexión")));
    EXPECT_FALSE(desk.store.online());
    ASSERT_FALSE(connection.empty());
    // The first signal must report the loss and the last one the return. Failed attempts in
    // between may add others, so the number of signals is not checked.
    EXPECT_FALSE(connection.front());

    ASSERT_TRUE(sharedServer().start());
    ASSERT_TRUE(waitFor([&] { return desk.store.online(); }));
    EXPECT_TRUE(connection.back());
    // The edit made before the outage can be written now without a conflict, because the row has
    // not changed meanwhile and the reload gave the desk its revision.
    EXPECT_EQ(desk.session.writeBack(0, edited), 16);
    EXPECT_EQ(rows()[0].record.values, edited.values);
}

TEST_F(ServerStoreTest, AServerThatCannotBeReachedAtOpenShowsTheLocalCopy)
{
    Program desk(address);
    ASSERT_TRUE(desk.open());
    // The save leaves the copy that the open without a server falls back on.
    ASSERT_EQ(desk.session.save(), CatalogSession::SaveStatus::Saved);
    ASSERT_TRUE(sharedServer().stop());
    // Opening succeeds from the local copy alone. That the data is not live shows in online() and
    // in the message to the operator.
    EXPECT_TRUE(desk.open());
    EXPECT_EQ(desk.session.catalog().count(), 3);
    EXPECT_FALSE(desk.store.online());
    EXPECT_TRUE(desk.services.told.constLast().contains(QStringLiteral("última copia")));
    ASSERT_TRUE(sharedServer().start());
    // A desk that was opened without a server keeps trying too, and does not need to be opened
    // again.
    EXPECT_TRUE(waitFor([&] { return desk.store.online(); }));
}

TEST(ServerStoreDocumentTest, TheDocumentTextKeepsEveryStorableCharacterAndMissingFields)
{
    ServerRecord row;
    row.record = vehicleNamed(QStringLiteral("X"));
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow,
    // and the f of fin is one.
    row.record[VehicleField::Observaciones] = QStringLiteral("a < b && c > d\r\n\"'\t]]> \x01" "fin");
    row.record[VehicleField::Foto] = std::nullopt;
    CGoXML doc;
    doc.Initialize(99);
    // The same row twice, so that reading place 1 also shows that the text of one vehicle ends
    // properly before the next begins.
    ASSERT_TRUE(doc.OpenFromString(ServerStore::documentText({row, row}), false));
    VehicleRecord expected = row.record;
    // Only the character 1 is missing, since XML 1.0 cannot hold it. The \r\n has to come back
    // whole, although XML parsers by the standard turn a literal one into \n.
    expected[VehicleField::Observaciones] = QStringLiteral("a < b && c > d\r\n\"'\t]]> fin");
    EXPECT_EQ(VehicleCatalog(doc).count(), 2);
    EXPECT_EQ(VehicleCatalog(doc).read(1).values, expected.values);
}

} // namespace
