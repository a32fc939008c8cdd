#include "CatalogSession.h"

#include "CGoXML.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CatalogSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString catalogPath() const { return dir.path() + QDir::separator() + "tesmar.xml"; }
    void writeCatalog(const QByteArray& bytes)
    {
        QFile file(catalogPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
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
    const std::pair<const char*, QByteArray> cases[] = {
        {"missing", QByteArray()},
        {"empty", QByteArray("")},
        {"malformed", QByteArray("<Catalogo><Vehiculo></Catalogo>")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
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
