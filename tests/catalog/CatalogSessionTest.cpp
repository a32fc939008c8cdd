/*
 * Runs CatalogSession against real files in temporary folders. A session is given the folder,
 * open() loads its tesmar.xml, edits go through the catalog or the session's own methods, and
 * save() puts the document back on disk. The last two tests connect to the session's signals and
 * compare what they hear with the operations performed. Failure cases check the returned status
 * and, where it matters, the file left behind.
 */
#include "CatalogSession.h"

#include "CGoXML.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class CatalogSessionTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString catalogPath() const { return dir.path() + QDir::separator() + "tesmar.xml"; }
    // QFile flushes and closes when it goes out of scope, so the bytes are on disk before a
    // session opens them.
    void writeCatalog(const QByteArray& bytes)
    {
        QFile file(catalogPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened gives a marker text instead of empty bytes, so it can't be
    // confused with an empty catalog.
    QByteArray readCatalog()
    {
        QFile file(catalogPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

TEST_F(CatalogSessionTest, OpensTheCatalogBesideTheProgram)
{
    writeCatalog("<Catalogo><Vehiculo><Codigo>Ñ-1</Codigo></Vehiculo></Catalogo>");
    CatalogSession session(dir.path());
    // Any value but 0 will do: it shows that open() resets the position to the first record.
    session.CurrentRecord = 5;
    EXPECT_TRUE(session.open());
    EXPECT_EQ(session.CatalogPath, catalogPath());
    EXPECT_EQ(session.CurrentRecord, 0);
    EXPECT_EQ(session.catalog().count(), 1);
    EXPECT_EQ(session.catalog().read(0)[VehicleField::Codigo], "Ñ-1");
}

TEST_F(CatalogSessionTest, SaveWritesTheEditedDocument)
{
    writeCatalog("<Catalogo><Vehiculo><Precio>1</Precio></Vehiculo></Catalogo>");
    CatalogSession session(dir.path());
    ASSERT_TRUE(session.open());
    VehicleRecord record;
    record[VehicleField::Precio] = "25.000.000";
    session.catalog().writeBack(0, record);
    EXPECT_EQ(session.save(), CatalogSession::SaveStatus::Saved);

    // A second session reads the file anew, so the price must have reached the disk and not just
    // the first document.
    CatalogSession reread(dir.path());
    ASSERT_TRUE(reread.open());
    EXPECT_EQ(reread.catalog().read(0)[VehicleField::Precio], "25.000.000");
}

TEST_F(CatalogSessionTest, ReopeningDropsUnsavedChanges)
{
    writeCatalog("<Catalogo><Vehiculo><Precio>1</Precio></Vehiculo></Catalogo>");
    CatalogSession session(dir.path());
    ASSERT_TRUE(session.open());
    session.catalog().remove(0);
    ASSERT_TRUE(session.open());
    EXPECT_EQ(session.catalog().count(), 1);
}

TEST_F(CatalogSessionTest, FailedOpensAndSavesChangeNoFile_error)
{
    // A default QByteArray is null while QByteArray("") is empty but not null; isNull() therefore
    // tells the case without a file from the case with an empty one.
    const std::pair<const char*, QByteArray> cases[] = {
        {"missing", QByteArray()},
        {"empty", QByteArray("")},
        {"malformed", QByteArray("<Catalogo><Vehiculo></Catalogo>")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // The cases share one folder, so the file of the previous case has to go first.
        QFile::remove(catalogPath());
        if (!bytes.isNull()) {
            writeCatalog(bytes);
        }
        CatalogSession session(dir.path());
        EXPECT_FALSE(session.open());
        EXPECT_EQ(session.catalog().count(), -1);
        EXPECT_EQ(session.save(), CatalogSession::SaveStatus::NoDocument);
        EXPECT_EQ(QFile::exists(catalogPath()), !bytes.isNull());
        if (!bytes.isNull()) {
            EXPECT_EQ(readCatalog(), bytes);
        }
    }
}

TEST_F(CatalogSessionTest, ASaveThatCannotWriteSaysSo_error)
{
    QTemporaryDir other;
    const QString folder = other.path() + QDir::separator() + "programa";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(folder + QDir::separator() + "tesmar.xml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<Catalogo/>");
    }
    CatalogSession session(folder);
    ASSERT_TRUE(session.open());
    ASSERT_TRUE(QDir(folder).removeRecursively()); // the folder is gone: even root cannot write there
    EXPECT_EQ(session.save(), CatalogSession::SaveStatus::WriteFailed);
}

} // namespace

// Every change to the document is announced once, with the record it concerns; a write-back that changes no text
// and operations that change nothing are not announced.
TEST_F(CatalogSessionTest, AnnouncesEveryChangeToTheDocument)
{
    writeCatalog("<Catalogo><Vehiculo><Codigo>A</Codigo><Precio>1</Precio></Vehiculo>"
                 "<Vehiculo><Codigo>B</Codigo><Precio>2</Precio></Vehiculo></Catalogo>");
    CatalogSession session(dir.path());
    std::vector<std::string> heard;
    QObject::connect(&session, &CatalogSession::recordChanged, [&](int i) { heard.push_back("changed " + std::to_string(i)); });
    QObject::connect(&session, &CatalogSession::recordInserted, [&](int i) { heard.push_back("inserted " + std::to_string(i)); });
    QObject::connect(&session, &CatalogSession::recordRemoved, [&](int i) { heard.push_back("removed " + std::to_string(i)); });
    QObject::connect(&session, &CatalogSession::reloaded, [&] { heard.push_back("reloaded"); });
    QObject::connect(&session, &CatalogSession::saved, [&] { heard.push_back("saved"); });
    // The handlers are connected before open(), otherwise the first entry, reloaded, would be
    // lost.
    ASSERT_TRUE(session.open());

    VehicleRecord same = session.catalog().read(1);
    // The result counts fields written, not fields changed: the record has two elements, Codigo
    // and Precio, so an identical write-back returns 2 yet stays silent.
    EXPECT_EQ(session.writeBack(1, same), 2);
    VehicleRecord edited = same;
    edited[VehicleField::Precio] = QStringLiteral("3");
    session.writeBack(1, edited);
    session.writeBack(7, edited);
    // Two records exist, so the new one gets index 2; the write-back to the absent record 7 before
    // it adds no entry.
    EXPECT_EQ(session.append(edited).index, 2);
    EXPECT_TRUE(session.remove(0));
    EXPECT_FALSE(session.remove(9));
    EXPECT_EQ(session.save(), CatalogSession::SaveStatus::Saved);

    const std::vector<std::string> expected = {
        "reloaded", "changed 1", "inserted 2", "removed 0", "saved"};
    EXPECT_EQ(heard, expected);
}

TEST_F(CatalogSessionTest, AnnouncesNothingWithoutADocument_error)
{
    CatalogSession session(dir.path()); // no catalog file
    // The reloaded signal isn't connected, so the zero at the end speaks only for the four signals
    // counted here.
    int announcements = 0;
    QObject::connect(&session, &CatalogSession::recordChanged, [&](int) { ++announcements; });
    QObject::connect(&session, &CatalogSession::recordInserted, [&](int) { ++announcements; });
    QObject::connect(&session, &CatalogSession::recordRemoved, [&](int) { ++announcements; });
    QObject::connect(&session, &CatalogSession::saved, [&] { ++announcements; });
    EXPECT_FALSE(session.open());
    VehicleRecord record;
    record[VehicleField::Codigo] = QStringLiteral("X");
    session.writeBack(0, record);
    session.append(record);
    session.remove(0);
    EXPECT_NE(session.save(), CatalogSession::SaveStatus::Saved);
    EXPECT_EQ(announcements, 0);
}
