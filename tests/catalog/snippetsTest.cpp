#include "snippets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SnippetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir("carpeta"));
        for (const char* name : {"foto.jpg", ".oculto.jpg"}) {
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
    QString path(const QString& name) const { return dir.path() + QDir::separator() + name; }

    QTemporaryDir dir;
};

TEST_F(SnippetsTest, FolderAndFileLookups)
{
    const QString sep = QDir::separator();
    struct Case
    {
        QString path;
        bool folderExists;
        bool fileExists;
    };
    const Case cases[] = {
        {path("foto.jpg"), true, true},
        {path(".oculto.jpg"), true, false},
        {path("carpeta"), true, false},
        {path("carpeta") + sep, true, false},
        {path("foto.jpg") + sep, false, false},
        {path("falta.jpg"), false, false},
        {path("falta") + sep, false, false},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FolderExists(c.path), c.folderExists);
        EXPECT_EQ(FileExists(c.path), c.fileExists);
    }
}

TEST_F(SnippetsTest, DeleteFileIfExistsTouchesOnlyVisibleFiles)
{
    DeleteFileIfExists(path("foto.jpg"));
    EXPECT_FALSE(QFile::exists(path("foto.jpg")));
    DeleteFileIfExists(path("carpeta"));
    EXPECT_TRUE(QDir(path("carpeta")).exists());
    DeleteFileIfExists(path(".oculto.jpg"));
    EXPECT_TRUE(QFile::exists(path(".oculto.jpg")));
    DeleteFileIfExists(path("falta.jpg")); // nothing to do, nothing reported
    DeleteFileIfExists(QString());
}

TEST(SnippetsFileNameTest, TakesTheLastPathElement)
{
    const QString sep = QDir::separator();
    const std::pair<QString, QString> cases[] = {
        {sep + "home" + sep + "ana" + sep + "auto1.JPG", "auto1.JPG"},
        {"auto1.jpg", "auto1.jpg"},
        {"carpeta" + sep, ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(FileNameFromPath(path), name);
    }
}

} // namespace
