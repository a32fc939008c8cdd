/*
 * Checks FileSettingsStore against real files in temporary folders: defaults, a full round trip
 * and file permissions. Saving and loading go through separate store objects, so values must
 * travel through the file rather than stay in memory. Permissions are read back with modeOf.
 */
#include "FileSettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Keeps the permission bits only, dropping the file type.
    return st.st_mode & 0777;
}

TEST(FileSettingsStore, WithoutAFileGivesTheDefaults)
{
    QTemporaryDir dir;
    // The parent folder is missing too, not just the file.
    const PublishSettings s = FileSettingsStore(dir.filePath(QStringLiteral("no/such.ini"))).load();
    EXPECT_EQ(s.server, QString());
    EXPECT_EQ(s.user, QStringLiteral("tesmarcar"));
    EXPECT_EQ(s.password, QString());
    EXPECT_EQ(s.remoteFolder, QStringLiteral("/torvane"));
    EXPECT_FALSE(s.tlsRequired);
}

TEST(FileSettingsStore, SavesOwnerOnlyAndLoadsBack)
{
    QTemporaryDir dir;
    // The subfolder doesn't exist yet, so save has to create it.
    const QString path = dir.filePath(QStringLiteral("tesmar/publicacion.ini"));
    PublishSettings s;
    s.server = QStringLiteral("ftp.concesionario.es:2121");
    s.user = QStringLiteral("vendedor");
    // Holds characters with a meaning in INI syntax, plus a non-ASCII letter and a trailing
    // backslash, to prove escaping works both ways.
    s.password = QStringLiteral("a=b;c \"d\" #ñ\\");
    s.remoteFolder = QStringLiteral("/web/");
    s.tlsRequired = true;
    ASSERT_TRUE(FileSettingsStore(path).save(s));
    EXPECT_EQ(modeOf(path), 0600u);

    const PublishSettings back = FileSettingsStore(path).load();
    EXPECT_EQ(back.server, s.server);
    EXPECT_EQ(back.user, s.user);
    EXPECT_EQ(back.password, s.password);
    EXPECT_EQ(back.remoteFolder, s.remoteFolder);
    EXPECT_TRUE(back.tlsRequired);

    // Saving again keeps the file private.
    s.password = QStringLiteral("otra");
    ASSERT_TRUE(FileSettingsStore(path).save(s));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(FileSettingsStore(path).load().password, QStringLiteral("otra"));
}

TEST(FileSettingsStore, NarrowsAFileOthersCanRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("publicacion.ini"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[ftp]\nservidor=ftp.example.com\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const PublishSettings s = FileSettingsStore(path).load();
    EXPECT_EQ(s.server, QStringLiteral("ftp.example.com"));
    EXPECT_EQ(s.user, QStringLiteral("tesmarcar"));
    // Nothing has been saved here, so load itself must have narrowed 0644. The absent user key
    // fell back to its default.
    EXPECT_EQ(modeOf(path), 0600u);
}

} // namespace
