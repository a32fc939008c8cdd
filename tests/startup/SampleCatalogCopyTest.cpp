/*
 * Tests copying the sample catalog and its photos into the operator's folder. SetUp builds a small
 * sample with two photos in a temporary folder, and copyTo copies it to a target beside it. The
 * tests check the result's status and the files on disk: a complete first copy, existing files
 * left alone, writable copies, and no catalog left after a failure.
 */
#include "SampleCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SampleCatalogCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        write("sample/tesmar.xml", "<Catalogo><Vehiculo/></Catalogo>");
        write("sample/jpg/uno.jpg", "uno");
        write("sample/jpg/dos.jpg", "dos");
    }
    QString path(const QString& relative) const { return QDir(dir.path()).filePath(relative); }
    void write(const QString& relative, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(relative)).path()));
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The marker text keeps a missing file apart from an empty one.
    QByteArray read(const QString& relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    SampleCatalog::Result copyTo(const QString& target) { return SampleCatalog::copy(path("sample"), path(target)); }

    QTemporaryDir dir;
};

TEST_F(SampleCatalogCopyTest, FirstCopyMakesTheFoldersAndPlacesEverything)
{
    // None of these nested folders exist yet, so the copy has to create the whole chain.
    const SampleCatalog::Result result = copyTo("home/.local/share/tesmar");
    ASSERT_TRUE(result) << result.error.toStdString();
    EXPECT_EQ(read("home/.local/share/tesmar/tesmar.xml"), read("sample/tesmar.xml"));
    EXPECT_EQ(read("home/.local/share/tesmar/jpg/uno.jpg"), "uno");
    EXPECT_EQ(read("home/.local/share/tesmar/jpg/dos.jpg"), "dos");
}

TEST_F(SampleCatalogCopyTest, NeverOverwritesAnything)
{
    // A photo of the operator's with a sample photo's name stays; the missing ones are added.
    write("mine/jpg/uno.jpg", "the operator's");
    // There is no tesmar.xml in mine yet, so the copy goes ahead although the photo folder already
    // exists.
    ASSERT_TRUE(copyTo("mine"));
    EXPECT_EQ(read("mine/jpg/uno.jpg"), "the operator's");
    EXPECT_EQ(read("mine/jpg/dos.jpg"), "dos");

    // A second start: the catalog there (changed since) is kept, and nothing else is touched.
    write("mine/tesmar.xml", "<Catalogo/>");
    // Removing a photo shows that an existing catalog stops the whole copy: with CatalogExists
    // returned, dos.jpg must not come back.
    ASSERT_TRUE(QFile::remove(path("mine/jpg/dos.jpg")));
    const SampleCatalog::Result again = copyTo("mine");
    EXPECT_EQ(again.status, SampleCatalog::Status::CatalogExists);
    EXPECT_EQ(read("mine/tesmar.xml"), "<Catalogo/>");
    EXPECT_FALSE(QFile::exists(path("mine/jpg/dos.jpg")));
}

TEST_F(SampleCatalogCopyTest, CopiesAreWritableByTheOperator)
{
    // Installed files may be read-only; the operator's copies must take edits and new thumbnails.
    for (const char* file : {"sample/tesmar.xml", "sample/jpg/uno.jpg"}) {
        // A plain file copy would carry these read-only permissions over to the target.
        ASSERT_TRUE(QFile::setPermissions(path(file), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    ASSERT_TRUE(copyTo("mine"));
    for (const char* file : {"mine/tesmar.xml", "mine/jpg/uno.jpg"}) {
        SCOPED_TRACE(file);
        // Tests the owner's write bit alone; the other permission bits may differ.
        EXPECT_TRUE(QFile::permissions(path(file)) & QFile::WriteOwner);
    }
}

TEST_F(SampleCatalogCopyTest, FailuresLeaveNoCatalog_error)
{
    // No sample to copy.
    ASSERT_TRUE(QFile::remove(path("sample/tesmar.xml")));
    SampleCatalog::Result result = copyTo("mine");
    EXPECT_EQ(result.status, SampleCatalog::Status::Failed);
    EXPECT_TRUE(result.error.contains("sample")) << result.error.toStdString();
    EXPECT_FALSE(QFile::exists(path("mine/tesmar.xml")));

    // The photo folder's place is taken by a file.
    write("sample/tesmar.xml", "<Catalogo/>");
    // A file named jpg prevents a folder of that name from being made. The sample is complete
    // again, so this is the only cause of the failure.
    write("blocked/jpg", "not a folder");
    result = copyTo("blocked");
    EXPECT_EQ(result.status, SampleCatalog::Status::Failed);
    EXPECT_TRUE(result.error.contains("blocked")) << result.error.toStdString();
    // A catalog left here would make the next attempt return CatalogExists, and the missing photos
    // would then not be copied.
    EXPECT_FALSE(QFile::exists(path("blocked/tesmar.xml")));
}

} // namespace
