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

TEST_F(SnippetsTest, FileLookups)
{
    const QString sep = QDir::separator();
    struct Case
    {
        QString path;
        bool fileExists;
    };
    const Case cases[] = {
        {path("foto.jpg"), true},
        {path(".oculto.jpg"), false},
        {path("carpeta"), false},
        {path("carpeta") + sep, false},
        {path("foto.jpg") + sep, false},
        {path("falta.jpg"), false},
        {path("falta") + sep, false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FileExists(c.path), c.fileExists);
    }
}

} // namespace
