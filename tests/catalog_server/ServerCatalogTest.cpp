/*
 * Runs ServerCatalog against a PostgreSQL test server, with two connections acting as two desks on
 * one database. Rows are written through one desk and mostly read back through the other, so what
 * is compared has passed through the server. An update or delete names the id and revision its
 * author last saw, and the tests check the status returned, the row left behind and the notice
 * sent to listening desks. Notice parsing and photo path rules are tested without a server. The
 * server process and the environment are shared between tests, so a test that stops the one or
 * changes the other puts it back at its end.
 */
#include "CGoXML.h"
#include "GalleryFolder.h"
#include "ServerStore.h"
#include "ServerTestSupport.h"
#include "VehicleCatalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

class ServerCatalogTest : public ::testing::Test
{
protected:
    // Each test works in a database of its own, which is why counts and places such as (*all)[0]
    // can be stated outright. A failed ASSERT in here keeps GoogleTest from running the test body,
    // so the bodies can take both desks as open.
    void SetUp() override
    {
        REQUIRE_SERVER();
        address = sharedServer().newDatabase();
        ASSERT_TRUE(here.open(address)) << here.error.toStdString();
        ASSERT_TRUE(there.open(address)) << there.error.toStdString();
    }

    ServerAddress address;
    // The name given to a desk comes back as changedBy in the rows it writes, which is how a test
    // tells whose version a row holds.
    Desk here{QStringLiteral("ana@mostrador")};
    Desk there{QStringLiteral("luis@lote-norte")};
};

TEST_F(ServerCatalogTest, KeepsVehiclesInOrderWithRevisionsAndWhoChangedThem)
{
    // insert returns the new row's id and its revision, which starts at 1. A later update or
    // remove of the row has to name both.
    const auto first = here.catalog.insert(vehicleNamed(QStringLiteral("A-1")));
    const auto second = there.catalog.insert(vehicleNamed(QStringLiteral("A-2")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->second, 1);

    VehicleRecord missing = vehicleNamed(QStringLiteral("A-3"));
    // nullopt is an element the vehicle does not have, which is not the same as an element with
    // empty text. The row must keep the two apart.
    missing[VehicleField::Foto] = std::nullopt;
    ASSERT_TRUE(here.catalog.insert(missing));

    // The first two rows came from different connections, yet the reading follows the order in
    // which they were inserted: A-1, A-2, A-3.
    const auto all = there.catalog.readAll();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].record.values, vehicleNamed(QStringLiteral("A-1")).values);
    EXPECT_EQ((*all)[1].changedBy, "luis@lote-norte");
    EXPECT_FALSE((*all)[2].record[VehicleField::Foto]) << "a missing element stays missing, not empty";
    EXPECT_FALSE((*all)[2].changedAt.isEmpty());
    EXPECT_EQ(there.catalog.count(), 3);
}

TEST_F(ServerCatalogTest, TwoDesksEditingDifferentVehiclesBothKeepTheirChanges)
{
    const auto a = here.catalog.insert(vehicleNamed(QStringLiteral("A")));
    const auto b = here.catalog.insert(vehicleNamed(QStringLiteral("B")));
    ASSERT_TRUE(a && b);

    VehicleRecord mineA = vehicleNamed(QStringLiteral("A"));
    mineA[VehicleField::Precio] = QStringLiteral("10.000.000");
    VehicleRecord theirsB = vehicleNamed(QStringLiteral("B"));
    theirsB[VehicleField::Color] = QStringLiteral("Verde");
    // Revisions are counted per row. Both writes name revision 1 of their own row and both rows go
    // to 2, so a change to A does not make what another desk knows of B out of date.
    const ServerCatalog::Outcome wroteA = here.catalog.update(a->first, a->second, mineA);
    const ServerCatalog::Outcome wroteB = there.catalog.update(b->first, b->second, theirsB);
    EXPECT_EQ(wroteA.status, ServerCatalog::Outcome::Status::Done);
    EXPECT_EQ(wroteA.revision, 2);
    EXPECT_EQ(wroteB.status, ServerCatalog::Outcome::Status::Done);

    const auto all = here.catalog.readAll();
    ASSERT_TRUE(all);
    EXPECT_EQ((*all)[0].record.values, mineA.values);
    EXPECT_EQ((*all)[1].record.values, theirsB.values);
    EXPECT_EQ((*all)[1].revision, 2);
}

TEST_F(ServerCatalogTest, AWriteBackFromAnOldRevisionOverwritesNothingAndShowsTheOtherVersion)
{
    const auto car = here.catalog.insert(vehicleNamed(QStringLiteral("C")));
    ASSERT_TRUE(car);
    VehicleRecord theirs = vehicleNamed(QStringLiteral("C"));
    theirs[VehicleField::Precio] = QStringLiteral("precio del otro puesto");
    // This takes the row from revision 1 to 2 while car->second stays at 1, the number the late
    // write below still names.
    ASSERT_EQ(there.catalog.update(car->first, car->second, theirs).status, ServerCatalog::Outcome::Status::Done);

    VehicleRecord mine = vehicleNamed(QStringLiteral("C"));
    mine[VehicleField::Precio] = QStringLiteral("mi precio");
    // The write names revision 1 of a row now at 2, so it ends as a Conflict. The outcome brings
    // the stored row along in theirs, so the caller can show the other version, and write over it
    // later, without a second read.
    const ServerCatalog::Outcome late = here.catalog.update(car->first, car->second, mine);
    ASSERT_EQ(late.status, ServerCatalog::Outcome::Status::Conflict);
    ASSERT_TRUE(late.theirs);
    EXPECT_EQ(late.theirs->record.values, theirs.values);
    EXPECT_EQ(late.theirs->revision, 2);
    EXPECT_EQ(late.theirs->changedBy, "luis@lote-norte");

    // Reads the row again, because late.theirs only tells what the outcome reported, not that the
    // row itself was left alone.
    std::optional<ServerRecord> stored;
    // Both asserts are needed: the result tells whether the query went through, and stored whether
    // it brought a row.
    ASSERT_TRUE(here.catalog.read(car->first, stored));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->record.values, theirs.values);

    // Keeping mine after seeing theirs: the write names the revision seen.
    EXPECT_EQ(here.catalog.update(car->first, late.theirs->revision, mine).status,
              ServerCatalog::Outcome::Status::Done);
}

TEST_F(ServerCatalogTest, DeleteAndEditOfOneVehicleOnTwoDesksNeverLoseTheEdit)
{
    const auto sold = here.catalog.insert(vehicleNamed(QStringLiteral("D-1")));
    const auto kept = here.catalog.insert(vehicleNamed(QStringLiteral("D-2")));
    ASSERT_TRUE(sold && kept);

    // Deleted here, then edited there: the edit is not written and the vehicle is not recreated.
    ASSERT_EQ(here.catalog.remove(sold->first, sold->second).status, ServerCatalog::Outcome::Status::Done);
    // The status is Gone and not Conflict because the row no longer exists at any revision. An
    // update that inserted when it found no row would put the sold vehicle back in the catalog.
    const ServerCatalog::Outcome edit = there.catalog.update(sold->first, sold->second, vehicleNamed("D-1 editado"));
    EXPECT_EQ(edit.status, ServerCatalog::Outcome::Status::Gone);
    EXPECT_EQ(here.catalog.count(), 1);

    // Edited there, then deleted here from the old revision: the delete is refused and the edit stays.
    VehicleRecord edited = vehicleNamed(QStringLiteral("D-2"));
    edited[VehicleField::Observaciones] = QStringLiteral("Rebajado");
    ASSERT_EQ(there.catalog.update(kept->first, kept->second, edited).status, ServerCatalog::Outcome::Status::Done);
    // kept->second is still 1 while the edit has taken the row to 2. Deletes go through the same
    // revision check as updates, so an edit the deleting desk has not seen cannot vanish with the
    // row.
    const ServerCatalog::Outcome removal = here.catalog.remove(kept->first, kept->second);
    ASSERT_EQ(removal.status, ServerCatalog::Outcome::Status::Conflict);
    EXPECT_EQ(removal.theirs->record.values, edited.values);
    EXPECT_EQ(here.catalog.count(), 1);
}

TEST_F(ServerCatalogTest, AChangeReachesTheOtherDeskByNotificationOnlyOnceCommitted)
{
    // Both desks listen before the first write, since PostgreSQL delivers a notification only to
    // sessions that were already listening when it was committed.
    ASSERT_TRUE(there.catalog.listen());
    ASSERT_TRUE(here.catalog.listen());
    const auto car = here.catalog.insert(vehicleNamed(QStringLiteral("N")));
    ASSERT_TRUE(car);
    ASSERT_EQ(here.catalog.update(car->first, car->second, vehicleNamed("N2")).status,
              ServerCatalog::Outcome::Status::Done);
    // The update above made the row revision 2, so the delete names 2. With car->second, which is
    // 1, it would be refused as a Conflict.
    ASSERT_EQ(here.catalog.remove(car->first, 2).status, ServerCatalog::Outcome::Status::Done);

    std::vector<QString> payloads;
    // Three commits can arrive in one batch or spread over several, so payloads are collected
    // until there are three. An empty batch means the wait ended with nothing, and the assert then
    // ends the test instead of looping on.
    while (payloads.size() < 3) {
        const std::vector<PgNotification> arrived = there.waitForNotifications();
        ASSERT_FALSE(arrived.empty()) << "only " << payloads.size() << " notifications arrived";
        for (const PgNotification& note : arrived) {
            EXPECT_EQ(note.channel, ServerCatalog::Channel);
            EXPECT_FALSE(note.own);
            payloads.push_back(note.payload);
        }
    }
    const QString id = QString::number(car->first);
    ASSERT_EQ(payloads.size(), 3u);
    // A notice is a letter, the id, the revision and, when the row fits, the row as a JSON array.
    // Insert and update send i and c in that form, here with revisions 1 and 2.
    EXPECT_TRUE(payloads[0].startsWith("i " + id + " 1 [")) << payloads[0].toStdString();
    EXPECT_TRUE(payloads[1].startsWith("c " + id + " 2 [")) << payloads[1].toStdString();
    // A delete has no row to carry and no new revision, so its notice ends after the id.
    EXPECT_EQ(payloads[2], "d " + id);

    // The sender hears its own changes too, marked as its own.
    const std::vector<PgNotification> echoed = here.waitForNotifications();
    ASSERT_FALSE(echoed.empty());
    EXPECT_TRUE(echoed.front().own);

    // A refused write notifies nobody.
    EXPECT_EQ(here.catalog.update(car->first, 2, vehicleNamed("N3")).status, ServerCatalog::Outcome::Status::Gone);
    // The three earlier notices have been taken from the queue of this desk already, so one
    // arriving now could only come from the refused write.
    EXPECT_TRUE(there.waitForNotifications(300).empty());
}

TEST_F(ServerCatalogTest, HostileTextsAreStoredAsTextAndComeBackUnchanged)
{
    // Holds the characters 1 to 31. Zero is left out because a PostgreSQL text value cannot
    // contain it.
    QString controls;
    for (char16_t c = 1; c < 32; ++c) {
        controls.append(QChar(c));
    }
    // Each text is awkward for one of the layers it crosses: quotes and semicolons for SQL, $1 and
    // %s for placeholders and formats, \N for the null mark of COPY, &amp; and ]]> for XML, U+FFFE
    // and U+FFFF as noncharacters. QString() gives a field that is present but empty, not a
    // missing one.
    const QString texts[] = {
        QStringLiteral("'; DROP TABLE tesmar_vehiculos; --"),
        QStringLiteral("O'Brien \"el rápido\""),
        QStringLiteral("C:\\fotos\\nueva\\ \\x00 \\\\"),
        QStringLiteral("$1 $2 %s %n {0}"),
        controls,
        QString(10'000, QLatin1Char('x')) + QStringLiteral("ñ"),
        QStringLiteral("Ñandú 🚗 \u202Eevil"),
        QString(),
        QStringLiteral("\\N"),
        QStringLiteral("&amp; <b>\r\n\t\\t</b> ]]>"),
        QString(QChar(0xFFFE)) + QStringLiteral("sin") + QChar(0xFFFF) + QChar(0xFFFD),
    };
    std::vector<std::pair<qint64, VehicleRecord>> stored;
    for (const QString& text : texts) {
        VehicleRecord record = vehicleNamed(QStringLiteral("H"));
        // The same text goes into each field, so a column handled differently from its neighbours
        // would show up.
        for (VehicleField field : VehicleRecord::fields()) {
            record[field] = text;
        }
        const auto inserted = here.catalog.insert(record);
        ASSERT_TRUE(inserted) << here.catalog.lastError().toStdString();
        stored.emplace_back(inserted->first, record);
    }
    VehicleRecord partial = vehicleNamed(QStringLiteral("P"));
    partial[VehicleField::Marca] = std::nullopt;
    partial[VehicleField::Foto] = std::nullopt;
    const auto withNulls = here.catalog.insert(partial);
    ASSERT_TRUE(withNulls);
    stored.emplace_back(withNulls->first, partial);
    // Row 1 takes over the text of row 0, which sends such text through the update as well as the
    // insert. stored[1] follows, and its place in the comparison below requires that a rewritten
    // row keeps its position in the reading.
    ASSERT_EQ(here.catalog.update(stored[1].first, 1, stored[0].second).status, ServerCatalog::Outcome::Status::Done);
    stored[1].second = stored[0].second;
    // The length 4 is given because the bytes begin with a zero, where a C string would end. The
    // photo is 00, 01, a quote and a backslash, stored under a name that is itself SQL.
    ASSERT_TRUE(here.catalog.putPhoto(QStringLiteral("'; DROP TABLE tesmar_fotos; --.jpg"), QByteArray("\0\1'\\", 4)));

    const auto all = there.catalog.readAll();
    ASSERT_TRUE(all);
    // Eleven texts and the partial record make twelve rows.
    ASSERT_EQ(all->size(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*all)[i].record.values, stored[i].second.values);
    }
    EXPECT_EQ(there.catalog.photo(QStringLiteral("'; DROP TABLE tesmar_fotos; --.jpg")), QByteArray("\0\1'\\", 4));

    // The document read in one go is the one the rows' text makes, with each row's place.
    std::vector<ServerCatalog::Key> keys;
    CGoXML doc;
    doc.Initialize(99);
    // The same document is made in two ways: readDocument fills doc straight from the server,
    // while documentText turns the rows into XML text that is then parsed. The parsed one is the
    // reference.
    ASSERT_TRUE(there.catalog.readDocument(doc, keys)) << there.catalog.lastError().toStdString();
    CGoXML parsed;
    parsed.Initialize(99);
    ASSERT_TRUE(parsed.OpenFromString(ServerStore::documentText(*all), false));
    EXPECT_EQ(doc.XML(), parsed.XML());
    // The saved files are compared byte by byte too, so a difference that only appears on writing
    // to disk is caught.
    QTemporaryDir saved;
    ASSERT_TRUE(doc.Save(saved.filePath(QStringLiteral("a.xml"))) && parsed.Save(saved.filePath(QStringLiteral("b.xml"))));
    QFile a(saved.filePath(QStringLiteral("a.xml")));
    QFile b(saved.filePath(QStringLiteral("b.xml")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    // keys runs parallel to the vehicles of the document: keys[i] gives the id and revision to
    // name when vehicle i is written back. An offset of one here would send edits to the
    // neighbouring row.
    ASSERT_EQ(keys.size(), all->size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].id, (*all)[i].id);
        EXPECT_EQ(keys[i].revision, (*all)[i].revision);
    }
    // Vehicle 1 now holds text 0, whose characters XML can all represent, so it reads back exactly
    // as stored. The row of control characters would not, since XML 1.0 has no way to write most
    // of them.
    EXPECT_EQ(VehicleCatalog(doc).read(1).values, stored[1].second.values);
}

TEST_F(ServerCatalogTest, AWrittenRowTravelsInItsNoticeWhenItFitsAndIsLeftToBeReadOtherwise)
{
    ASSERT_TRUE(there.catalog.listen());
    std::vector<PgNotification> queue;
    // Hands out one notice per call in order of arrival. A batch may hold several, and the rest
    // wait in queue for the next calls. A timeout is recorded with ADD_FAILURE because the ASSERT
    // macros return void and this lambda returns a pair; the empty notice it gives back then fails
    // the caller's own assert.
    const auto next = [&]() -> std::pair<QString, std::optional<ServerCatalog::Notice>> {
        while (queue.empty()) {
            queue = there.waitForNotifications();
            if (queue.empty()) {
                ADD_FAILURE() << "no notice came";
                return {};
            }
        }
        const QString payload = queue.front().payload;
        queue.erase(queue.begin());
        return {payload, ServerCatalog::parseNotice(payload)};
    };

    QString controls;
    for (char16_t c = 1; c < 32; ++c) {
        controls.append(QChar(c));
    }
    VehicleRecord hostile = vehicleNamed(QStringLiteral("H"));
    hostile[VehicleField::Marca] = QStringLiteral("'; DROP TABLE tesmar_vehiculos; --");
    // Looks like pieces of a notice: an escape sequence, a JSON array with null and the head of a
    // change. None of it may be taken for structure when the payload is parsed.
    hostile[VehicleField::Modelo] = QStringLiteral("O'Brien \"el rápido\" \\ \\u0041 [1, null] c 1 2");
    hostile[VehicleField::Color] = controls;
    hostile[VehicleField::Precio] = QStringLiteral("Ñandú 🚗 \u202Eevil ") + QChar(0xFFFE) + QChar(0xFFFD);
    // An empty text here and a missing one in the next line, so that the two are also kept apart
    // in the JSON of the notice.
    hostile[VehicleField::Accesorios] = QString();
    hostile[VehicleField::Foto] = std::nullopt;
    const auto car = here.catalog.insert(hostile);
    ASSERT_TRUE(car) << here.catalog.lastError().toStdString();
    auto [payload, notice] = next();
    ASSERT_TRUE(notice) << payload.toStdString();
    EXPECT_EQ(notice->kind, ServerCatalog::Notice::Kind::Appended);
    EXPECT_EQ(notice->id, car->first);
    EXPECT_EQ(notice->revision, 1);
    ASSERT_TRUE(notice->row) << payload.toStdString();
    std::optional<ServerRecord> stored;
    ASSERT_TRUE(there.catalog.read(car->first, stored));
    ASSERT_TRUE(stored);
    EXPECT_EQ(notice->row->record.values, hostile.values);
    EXPECT_EQ(notice->row->changedBy, QStringLiteral("ana@mostrador"));
    // insert returns only the id and the revision, so the time in the notice can only be held
    // against the row as read from the server.
    EXPECT_EQ(notice->row->changedAt, stored->changedAt);
    EXPECT_EQ(notice->row->gallery, stored->gallery);

    // The longest row whose notice fits carries it; one byte more and the other desk reads it instead.
    VehicleRecord sized = hostile;
    sized[VehicleField::Accesorios] = QString(7000, QLatin1Char('x'));
    int revision = 1;
    // revision++ sends 1, the stored revision, and leaves 2, the one the row has after the write.
    ASSERT_EQ(here.catalog.update(car->first, revision++, sized).status, ServerCatalog::Outcome::Status::Done);
    // payload and notice are names for the members of the pair taken from the first notice, so
    // std::tie refills those same two variables.
    std::tie(payload, notice) = next();
    ASSERT_TRUE(notice && notice->row);
    // Measures how much the rest of the notice takes instead of assuming it. Each further x adds
    // one byte, so if the payload with 7000 of them measured 7400 bytes, 7599 would bring it to
    // exactly 7999. PostgreSQL by default accepts only payloads shorter than 8000 bytes. The
    // revisions here run from 2 to 5, one digit each, so that part keeps its length.
    const qsizetype fitting = 7000 + 7999 - payload.toUtf8().size();
    for (const qsizetype length : {fitting, fitting + 1, qsizetype{10'000}}) {
        SCOPED_TRACE(length);
        sized[VehicleField::Accesorios] = QString(length, QLatin1Char('x'));
        ASSERT_EQ(here.catalog.update(car->first, revision, sized).status, ServerCatalog::Outcome::Status::Done)
            << here.catalog.lastError().toStdString();
        // Counted up only after the write has succeeded, so that from here on revision is the
        // number the notice must carry.
        ++revision;
        std::tie(payload, notice) = next();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->kind, ServerCatalog::Notice::Kind::Changed);
        EXPECT_EQ(notice->revision, revision);
        if (length == fitting) {
            // The limit is on UTF-8 bytes, not on the length of the QString: the ñ and the emoji
            // of the other fields take more than one byte each.
            EXPECT_EQ(payload.toUtf8().size(), 7999);
            ASSERT_TRUE(notice->row);
            EXPECT_EQ(notice->row->record.values, sized.values);
        } else {
            // Too long for a notice, the row is left out and only the head is sent, such as "c 7
            // 4". The listening desk still learns which row to read and which revision to expect.
            EXPECT_EQ(payload, QStringLiteral("c %1 %2").arg(car->first).arg(revision));
            EXPECT_FALSE(notice->row);
        }
    }
}

TEST(ServerNoticeTest, PayloadsOfUnknownFormAreIgnoredAndARowThatDoesNotReadIsLeftToBeRead)
{
    // The array in a notice holds changedBy, changedAt and the gallery first, then the fields in
    // the order of VehicleRecord::fields(). Field i therefore stands at position i + 3, and the
    // null given to field 3 ends up at position 6.
    QJsonArray values{QStringLiteral("yo@aquí"), QStringLiteral("2026-01-02T03:04:05Z"), QJsonValue()};
    for (int i = 0; i < VehicleRecord::FieldCount; ++i) {
        values.append(i == 3 ? QJsonValue() : QJsonValue(QStringLiteral("campo %1").arg(i)));
    }
    const QString row = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    QJsonArray numbers = values;
    // Position 5 is field 2. A number where a text or null belongs makes the whole row unreadable,
    // not just that field.
    numbers[5] = 5;
    const QString badRow = QString::fromUtf8(QJsonDocument(numbers).toJson(QJsonDocument::Compact));
    using Kind = ServerCatalog::Notice::Kind;
    struct Case
    {
        QString payload;
        std::optional<Kind> kind; // nullopt: ignored
        bool withRow = false;
    };
    // The head and the row fail differently. An unknown letter, a missing or extra part or a
    // number that does not parse means no notice at all. A sound head with an unusable array still
    // gives the kind, id and revision, so the row can be fetched. In "c 7 3" + row the space is
    // missing, which spoils the revision and with it the head.
    const Case cases[] = {
        {"r", Kind::Replaced},
        {"d 7", Kind::Deleted},
        {"c 7 3", Kind::Changed},
        {"i 7 3 " + row, Kind::Appended, true},
        {"c 7 3 " + row, Kind::Changed, true},
        {"c 7 3 " + badRow, Kind::Changed},
        {"c 7 3 [\"corto\"]", Kind::Changed},
        {"c 7 3 [sin cerrar", Kind::Changed},
        {"", std::nullopt},
        {"r 1", std::nullopt},
        {"d x", std::nullopt},
        {"d 7 3", std::nullopt},
        {"c 7", std::nullopt},
        {"c 7 x", std::nullopt},
        {"c 7 3 4", std::nullopt},
        {"c 7 3" + row, std::nullopt},
        {"x 7 3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.toStdString());
        const std::optional<ServerCatalog::Notice> notice = ServerCatalog::parseNotice(c.payload);
        ASSERT_EQ(notice.has_value(), c.kind.has_value());
        if (!notice) {
            continue;
        }
        EXPECT_EQ(notice->kind, *c.kind);
        EXPECT_EQ(notice->id, *c.kind == Kind::Replaced ? 0 : 7);
        // Only changes and appends carry a revision. A delete gives 0 here, and a replaced catalog
        // gives 0 for the id as well.
        EXPECT_EQ(notice->revision, *c.kind == Kind::Changed || *c.kind == Kind::Appended ? 3 : 0);
        ASSERT_EQ(notice->row.has_value(), c.withRow);
        if (notice->row) {
            EXPECT_EQ(notice->row->id, 7);
            EXPECT_EQ(notice->row->revision, 3);
            EXPECT_EQ(notice->row->changedBy, QStringLiteral("yo@aquí"));
            EXPECT_FALSE(notice->row->gallery);
            EXPECT_EQ(notice->row->record[VehicleRecord::fields()[0]], QStringLiteral("campo 0"));
            EXPECT_FALSE(notice->row->record[VehicleRecord::fields()[3]]);
        }
    }
}

// The document the rows' text makes, read as a file would be.
QByteArray parsedDocument(const std::vector<ServerRecord>& rows)
{
    CGoXML parsed;
    parsed.Initialize(99);
    // EXPECT and not ASSERT, because the ASSERT macros can only be used in a function that returns
    // void.
    EXPECT_TRUE(parsed.OpenFromString(ServerStore::documentText(rows), false));
    return parsed.XML().toUtf8();
}

TEST_F(ServerCatalogTest, TheWholeCatalogIsReadInOrderWhateverItsSizeAndLeavesNoTransactionOpen)
{
    std::vector<ServerCatalog::Key> keys;
    CGoXML doc;
    doc.Initialize(99);
    // An empty catalog must still give a proper document, the same one that the text for no rows
    // gives, and no keys.
    ASSERT_TRUE(there.catalog.readDocument(doc, keys)) << there.catalog.lastError().toStdString();
    EXPECT_EQ(doc.XML().toUtf8(), parsedDocument({}));
    EXPECT_TRUE(keys.empty());

    // Several batches, the last one full, then one row more.
    std::vector<VehicleRecord> records;
    for (int i = 0; i < 4000; ++i) {
        records.push_back(vehicleNamed(QString::number(i)));
    }
    ASSERT_TRUE(here.catalog.importAll(records, {}, [](const QString&) { return std::nullopt; }));
    // doc and keys are reused without being cleared. If readDocument added to them instead of
    // starting afresh, the second pass would find 8001 keys rather than 4001.
    for (const int expected : {4000, 4001}) {
        SCOPED_TRACE(expected);
        if (expected == 4001) {
            ASSERT_TRUE(here.catalog.insert(vehicleNamed(QStringLiteral("último"))));
        }
        const auto all = there.catalog.readAll();
        ASSERT_TRUE(all);
        ASSERT_TRUE(there.catalog.readDocument(doc, keys)) << there.catalog.lastError().toStdString();
        ASSERT_EQ(keys.size(), static_cast<std::size_t>(expected));
        EXPECT_EQ(doc.XML().toUtf8(), parsedDocument(*all));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // ASSERT stops at the first difference; EXPECT could report thousands of rows after a
            // single shift.
            ASSERT_EQ(keys[i].id, (*all)[i].id);
            ASSERT_EQ(keys[i].revision, (*all)[i].revision);
        }
    }

    // The document takes edits like a parsed one, short texts and long.
    VehicleRecord edited = vehicleNamed(QStringLiteral("E"));
    edited[VehicleField::Precio] = QStringLiteral("9");
    edited[VehicleField::Accesorios] = QString(300, QLatin1Char('a'));
    edited[VehicleField::Marca] = QString();
    CGoXML parsed;
    parsed.Initialize(99);
    // parsed starts from the text of doc itself, so a difference after the edits can only come
    // from how the two documents take them.
    ASSERT_TRUE(parsed.OpenFromString(doc.XML(), false));
    for (CGoXML* each : {&doc, &parsed}) {
        VehicleCatalog catalog(*each);
        catalog.writeBack(0, edited);
        // With 4001 vehicles, 4000 is the last place. The removal comes after it because it moves
        // up the vehicles behind place 2, which would leave 3999 as the last.
        catalog.writeBack(4000, catalog.read(1));
        catalog.remove(2);
    }
    EXPECT_EQ(doc.XML(), parsed.XML());
    EXPECT_EQ(VehicleCatalog(doc).read(0).values, edited.values);

    // Nothing of the read is left pending on the connection: its own writes are committed and seen elsewhere.
    ASSERT_EQ(there.catalog.update(keys[5].id, keys[5].revision, edited).status, ServerCatalog::Outcome::Status::Done);
    std::optional<ServerRecord> seen;
    // here is a separate connection and sees only committed rows. Had readDocument left its
    // transaction open, the update would be waiting inside it and this read would still show the
    // old values.
    ASSERT_TRUE(here.catalog.read(keys[5].id, seen));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->record.values, edited.values);
}

TEST_F(ServerCatalogTest, APhotoWhoseBytesNoLongerMatchTheirChecksumIsRefused)
{
    ASSERT_TRUE(here.catalog.putPhoto(QStringLiteral("a.jpg"), QByteArray("imagen")));
    EXPECT_EQ(there.catalog.photo(QStringLiteral("a.jpg")), QByteArray("imagen"));
    // Changes the bytes with plain SQL, past the catalog, so the checksum kept with the photo
    // still belongs to the old ones.
    ASSERT_TRUE(sharedServer().runSql(address.database,
                                      QStringLiteral("UPDATE tesmar_fotos SET datos = 'otra'::bytea")));
    EXPECT_FALSE(there.catalog.photo(QStringLiteral("a.jpg")));
    EXPECT_TRUE(there.catalog.lastError().contains(QStringLiteral("dañada")));
    // A name that is not stored gives no photo either, so the result alone does not tell a damaged
    // photo from an absent one. The damage is told in lastError.
    EXPECT_FALSE(there.catalog.photo(QStringLiteral("b.jpg")));
}

TEST_F(ServerCatalogTest, ImportFillsOnlyAnEmptyCatalogAndAllAtOnce)
{
    const std::vector<VehicleRecord> records{vehicleNamed("I-1"), vehicleNamed("I-2")};
    int loads = 0;
    // Supplies the bytes of a photo by name and nullopt for one that cannot be read. The import
    // goes on without that photo, which is why photos() lists one entry below and not two.
    const auto load = [&loads](const QString& name) -> std::optional<QByteArray> {
        ++loads;
        return name == QLatin1String("ilegible.jpg") ? std::nullopt : std::optional<QByteArray>(name.toUtf8());
    };
    ASSERT_TRUE(there.catalog.listen());
    ASSERT_TRUE(here.catalog.importAll(records, {"i1.jpg", "ilegible.jpg"}, load)) << here.catalog.lastError().toStdString();
    const auto all = there.catalog.readAll();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[1].record.values, records[1].values);
    ASSERT_TRUE(there.catalog.photos());
    EXPECT_EQ(there.catalog.photos()->size(), 1u);
    const std::vector<PgNotification> told = there.waitForNotifications();
    // The two rows send no i notices of their own. A listening desk gets a single r and reads the
    // catalog once.
    ASSERT_EQ(told.size(), 1u) << "one notice for the whole import";
    EXPECT_EQ(told.front().payload, "r");

    loads = 0;
    EXPECT_FALSE(there.catalog.importAll(records, {"otra.jpg"}, load));
    EXPECT_TRUE(there.catalog.lastError().contains(QStringLiteral("ya tiene 2 vehículos")));
    // The refusal comes before any photo is loaded, so no files are read for an import that cannot
    // take place.
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(here.catalog.count(), 2);
}

TEST(ServerSchemaTest, TablesFromANewerProgramAreRefusedAndLeftAlone)
{
    REQUIRE_SERVER();
    const ServerAddress address = sharedServer().newDatabase();
    Desk first(QStringLiteral("ana@mostrador"));
    ASSERT_TRUE(first.open(address)) << first.error.toStdString();
    ASSERT_TRUE(first.catalog.insert(vehicleNamed(QStringLiteral("V"))));
    // Marks the tables with a format newer than the one the program knows.
    ASSERT_TRUE(sharedServer().runSql(address.database, QStringLiteral("UPDATE tesmar_version SET version = 2")));

    Desk later(QStringLiteral("ana@mostrador"));
    EXPECT_FALSE(later.open(address));
    EXPECT_TRUE(later.error.contains(QStringLiteral("formato 2, más nuevo"))) << later.error.toStdString();
    // The desk that was already open still finds its row, so the refused open changed nothing in
    // the catalog.
    EXPECT_EQ(first.catalog.count(), 1);

    ASSERT_TRUE(sharedServer().runSql(address.database, QStringLiteral("DELETE FROM tesmar_version")));
    // Tables without a version row count as incomplete. They are not taken for an empty database
    // in which the tables could be made again.
    EXPECT_FALSE(later.open(address));
    EXPECT_TRUE(later.error.contains(QStringLiteral("incompletas"))) << later.error.toStdString();
}

TEST(ServerSchemaTest, DesksStartingTogetherOnAnEmptyDatabaseMakeTheTablesOnce)
{
    REQUIRE_SERVER();
    const ServerAddress address = sharedServer().newDatabase();
    Desk one(QStringLiteral("a"));
    Desk two(QStringLiteral("b"));
    ASSERT_TRUE(one.open(address)) << one.error.toStdString();
    ASSERT_TRUE(two.open(address)) << two.error.toStdString();
    // Counts over a plain connection, without the catalog. The second open has to find the version
    // row of the first; a second row would show that the setup ran twice.
    PgConnection check;
    ASSERT_TRUE(check.connect(address, PgTestServer::password(), QStringLiteral("pruebas")));
    const PgResult versions = check.exec("SELECT count(*) FROM tesmar_version");
    ASSERT_TRUE(versions.ok());
    EXPECT_EQ(versions.integer(0, 0), 1);
}

TEST(ServerConnectionTest, AStoppedServerFailsWritesAndAFreshConnectionFindsEverythingAfterItsReturn)
{
    REQUIRE_SERVER();
    const ServerAddress address = sharedServer().newDatabase();
    Desk desk(QStringLiteral("ana@mostrador"));
    ASSERT_TRUE(desk.open(address)) << desk.error.toStdString();
    const auto car = desk.catalog.insert(vehicleNamed(QStringLiteral("S")));
    ASSERT_TRUE(car);

    ASSERT_TRUE(sharedServer().stop());
    const ServerCatalog::Outcome lost = desk.catalog.update(car->first, car->second, vehicleNamed("S2"));
    // Failed is neither Conflict nor Gone: the server gave no verdict on the row. The loss also
    // closes the connection, and isOpen() lets the caller see that it has to open again.
    EXPECT_EQ(lost.status, ServerCatalog::Outcome::Status::Failed);
    EXPECT_FALSE(desk.catalog.lastError().isEmpty());
    EXPECT_FALSE(desk.connection.isOpen());
    EXPECT_FALSE(desk.open(address));

    // The server is shared, so it has to run again for the tests that follow as well as for the
    // rest of this one.
    ASSERT_TRUE(sharedServer().start()) << sharedServer().error().toStdString();
    // The same Desk is opened again after an open that failed, so a failed attempt must not leave
    // it unusable.
    ASSERT_TRUE(desk.open(address)) << desk.error.toStdString();
    const auto all = desk.catalog.readAll();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ((*all)[0].record.values, vehicleNamed(QStringLiteral("S")).values);
}

TEST(ServerConnectionTest, AWrongOrMissingPasswordIsToldWithoutEchoingIt)
{
    REQUIRE_SERVER();
    const ServerAddress address = sharedServer().newDatabase();
    PgConnection connection;
    EXPECT_FALSE(connection.connect(address, QStringLiteral("no-es-esta"), QStringLiteral("pruebas")));
    EXPECT_FALSE(connection.lastError().contains(QStringLiteral("no-es-esta")));
    // A password was given and turned down, so this is not a missing password. needsPassword() is
    // for the case below, where there was none to try.
    EXPECT_FALSE(connection.needsPassword());

    // No password given and none in ~/.pgpass.
    qputenv("PGPASSFILE", "/nonexistent/pgpass");
    EXPECT_FALSE(connection.connect(address, QString(), QStringLiteral("pruebas")));
    EXPECT_TRUE(connection.needsPassword());
    EXPECT_TRUE(connection.lastError().contains(QStringLiteral("pide una contraseña")));
    // The variable belongs to the whole process and would otherwise reach the tests that run
    // later.
    qunsetenv("PGPASSFILE");
}

} // namespace

namespace {

TEST_F(ServerCatalogTest, AGalleryListTravelsWithItsRowAndAFieldWriteLeavesItAsItIs)
{
    // Quotes, a comma with brackets, backslashes and a line break: characters that would split or
    // break the list if they were not escaped in its JSON text.
    const QStringList gallery{QStringLiteral("portada.jpg"),
                              QStringLiteral("O'Brien \"2\", [x].jpg"),
                              QStringLiteral("C:\\ruta\\ñandú 🚗.jpg"),
                              QStringLiteral("línea\nnueva.jpg")};
    const auto car = here.catalog.insert(vehicleNamed(QStringLiteral("G")), gallery);
    ASSERT_TRUE(car) << here.catalog.lastError().toStdString();
    const auto plain = here.catalog.insert(vehicleNamed(QStringLiteral("S")));
    ASSERT_TRUE(plain);
    std::optional<ServerRecord> read;
    ASSERT_TRUE(there.catalog.read(car->first, read) && read);
    EXPECT_EQ(ServerCatalog::galleryNames(read->gallery), gallery);

    // A field write without a list keeps the list; one with a list replaces it; an empty list is no list at all.
    VehicleRecord edited = vehicleNamed(QStringLiteral("G2"));
    ServerCatalog::Outcome outcome = there.catalog.update(car->first, car->second, edited);
    ASSERT_EQ(outcome.status, ServerCatalog::Outcome::Status::Done);
    ASSERT_TRUE(here.catalog.read(car->first, read) && read);
    EXPECT_EQ(ServerCatalog::galleryNames(read->gallery), gallery);
    // Each update returns the revision the next one has to name: the row goes from 1 to 2, then to
    // 3 here and to 4 below. Naming car->second again would be a Conflict.
    outcome = there.catalog.update(car->first, outcome.revision, edited, QStringList{QStringLiteral("otra.jpg")});
    ASSERT_TRUE(here.catalog.read(car->first, read) && read);
    EXPECT_EQ(ServerCatalog::galleryNames(read->gallery), QStringList{QStringLiteral("otra.jpg")});
    EXPECT_EQ(read->record.values, edited.values);
    ASSERT_EQ(there.catalog.update(car->first, outcome.revision, edited, QStringList{}).status,
              ServerCatalog::Outcome::Status::Done);
    ASSERT_TRUE(here.catalog.read(car->first, read) && read);
    EXPECT_FALSE(read->gallery);

    std::vector<std::pair<qint64, QString>> galleries;
    ASSERT_TRUE(here.catalog.update(plain->first, plain->second, vehicleNamed("S"), gallery).status ==
                ServerCatalog::Outcome::Status::Done);
    ASSERT_TRUE(there.catalog.readGalleries(galleries));
    // The gallery of the first vehicle was emptied above, so only the second has one.
    // readGalleries lists the rows that have a list and leaves out the others.
    ASSERT_EQ(galleries.size(), 1u);
    EXPECT_EQ(galleries[0].first, plain->first);
    EXPECT_EQ(ServerCatalog::galleryNames(galleries[0].second), gallery);
}

TEST_F(ServerCatalogTest, PhotosAreListedByTheNamesAskedFor)
{
    ASSERT_TRUE(here.catalog.putPhoto(QStringLiteral("galeria/a \"b\" \\c.jpg"), "uno"));
    ASSERT_TRUE(here.catalog.putPhoto(QStringLiteral("galeria/480/a \"b\" \\c.jpg"), "dos"));
    ASSERT_TRUE(here.catalog.putPhoto(QStringLiteral("otra.jpg"), "tres"));
    // Of the four names two are stored. falta.jpg is left out without an error, and otra.jpg is
    // stored but not asked for. The last name is spelt like a PostgreSQL array literal and must be
    // looked up as one name, not split at the comma.
    const auto listed = there.catalog.photos({QStringLiteral("galeria/480/a \"b\" \\c.jpg"),
                                              QStringLiteral("galeria/a \"b\" \\c.jpg"),
                                              QStringLiteral("falta.jpg"),
                                              QStringLiteral("{,}")});
    ASSERT_TRUE(listed) << there.catalog.lastError().toStdString();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].name, QStringLiteral("galeria/480/a \"b\" \\c.jpg"));
    EXPECT_EQ((*listed)[1].name, QStringLiteral("galeria/a \"b\" \\c.jpg"));
    // The fallback holds one photo, so a failed reading does not pass for the empty result
    // expected here.
    EXPECT_TRUE(there.catalog.photos(QStringList{}).value_or(std::vector<ServerPhoto>{{}}).empty());
}

TEST(ServerGalleryNamesTest, OnlyNamesOfTheGalleryFoldersAreTakenAsPhotoFiles)
{
    const GalleryFolder folder(QStringLiteral("/datos/jpg"));
    const QStringList files = ServerCatalog::galleryFiles(QStringLiteral("x.jpg"));
    ASSERT_EQ(files.size(), 2);
    // The two names are the picture and its preview, relative to the photo folder. They have to
    // agree with the paths of GalleryFolder, or fetched files would land where the gallery does
    // not look.
    EXPECT_EQ(QStringLiteral("/datos/jpg/") + files[0], folder.WebPath(QStringLiteral("x.jpg")));
    EXPECT_EQ(QStringLiteral("/datos/jpg/") + files[1], folder.PreviewPath(QStringLiteral("x.jpg")));
    EXPECT_TRUE(ServerCatalog::galleryFiles(QStringLiteral("../x.jpg")).isEmpty());

    // Accepted is a plain file name directly in the photo folder, in galeria/ or in galeria/480/.
    // Steps upwards, absolute paths, backslashes, other folders and names without a file are
    // refused, so that a name joined to the photo folder stays inside it.
    const std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("v0.jpg"), true},
        {QStringLiteral("galeria/v0.jpg"), true},
        {QStringLiteral("galeria/480/v0.jpg"), true},
        {QStringLiteral("galeria/480/"), false},
        {QStringLiteral("galeria/../../x.jpg"), false},
        {QStringLiteral("galeria/480/../x.jpg"), false},
        {QStringLiteral("galeria/otra/x.jpg"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("galeria\\x.jpg"), false},
        {QString(), false},
    };
    for (const auto& [name, taken] : cases) {
        EXPECT_EQ(ServerCatalog::isPhotoPath(name), taken) << name.toStdString();
    }
    // A column text that is not a list of names is no gallery.
    for (const QString& text : {QStringLiteral("a.jpg"), QStringLiteral("{\"a\": 1}"), QStringLiteral("[1, null]")}) {
        EXPECT_TRUE(ServerCatalog::galleryNames(text).isEmpty()) << text.toStdString();
    }
    // An empty list gives no column text, so an emptied gallery and one that was never set look
    // the same in the row.
    EXPECT_FALSE(ServerCatalog::galleryText({}));
}

} // namespace
