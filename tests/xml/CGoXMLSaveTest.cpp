/*
 * Drives a CGoXML document through opening, editing and saving in a temporary folder, then checks
 * what is on disk: bytes, permissions and the folder's listing. Where text matters, the file is
 * opened again and read back. A refused save must return false and leave the old file and the
 * listing as they were. Each test has its own folder and document, while the file-size limit and
 * signal handler belong to the whole process and are put back before results are examined.
 */
#include "CGoXML.h"
#include "Unprivileged.h"
#include "XmlTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hidden entries are listed too, so a leftover temporary file shows up even under a dot name;
// sorting makes two listings comparable.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class CGoXMLSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        doc.Initialize(99);
        target = dir.filePath(QStringLiteral("tesmar.xml"));
    }
    QTemporaryDir dir;
    CGoXML doc;
    QString target;
};

TEST_F(CGoXMLSave, keepsDeclaredEncodingAndSpanishText)
{
    const QString spanish = QStringLiteral("ñandú ¿Qué? pingüino é");
    struct Case
    {
        const char* declaration; // as written in the file
        bool utf8;               // else the text is written in Latin-1, which windows-1252 shares for it
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", false},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n", false},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", true},
        {"<?xml version=\"1.0\"?>\n", true},
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        // A file as the program writes it: saving it unchanged gives the same bytes back.
        const QString body = QStringLiteral("<Catalogo>\n<Vehiculo><Marca>") + spanish +
                             QStringLiteral("</Marca></Vehiculo>\n</Catalogo>\n");
        const QByteArray original = QByteArray(c.declaration) + (c.utf8 ? body.toUtf8() : body.toLatin1());
        ASSERT_TRUE(writeAll(target, original));
        ASSERT_TRUE(doc.OpenFromFile(target, false));
        // Decoding with the wrong table could still give the same bytes back, so the text is
        // checked as well: ñ is the one byte F1 in Latin-1 and C3 B1 in UTF-8.
        EXPECT_EQ(doc.ReadNode(QStringLiteral("/Catalogo/Vehiculo[0]/Marca")), spanish);
        ASSERT_TRUE(doc.Save(target));
        EXPECT_EQ(readAll(target), original);

        // Text written in is stored in the declared encoding too.
        const QString more = QStringLiteral("€ Ü ¡sí!");
        // The euro sign is 80 in windows-1252 but has no code in ISO-8859-1, so the checks look at
        // the declaration and the text read back, not at exact bytes.
        ASSERT_TRUE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[0]/Marca"), more));
        ASSERT_TRUE(doc.Save(target));
        EXPECT_TRUE(readAll(target).startsWith(c.declaration));
        ASSERT_TRUE(doc.OpenFromFile(target, false));
        EXPECT_EQ(doc.ReadNode(QStringLiteral("/Catalogo/Vehiculo[0]/Marca")), more);
    }
}

TEST_F(CGoXMLSave, multiLineAndSpecialTextSurvivesSaveAndOpen)
{
    ASSERT_TRUE(doc.OpenFromString(SmallCatalog, false));
    // These strain the escaping: a parser turns a raw CR LF into LF, and raw tabs and line ends in
    // attributes into spaces; ]]> may not stand in plain text; the emoji takes two UTF-16 units.
    const QString values[] = {
        QStringLiteral("línea 1\r\nlínea 2\r\n\r\nfin"),
        QStringLiteral("a\nb\rc\td  "),
        QStringLiteral("  \r\n  "),
        QStringLiteral("<b>&amp;</b> ]]> \"'"),
        QStringLiteral("\U0001F697"),
        QString(10'000'000, QLatin1Char('x')), // the longest value a document takes
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.left(40).toStdString());
        // Indexes count from 0, so this is the second vehicle, which has two Marca fields. Without
        // an index the first is written, and the last check shows that Segunda stays.
        ASSERT_TRUE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[1]/Marca"), value));
        ASSERT_TRUE(doc.WriteAttribute(QStringLiteral("/Catalogo/Vehiculo[1]"), QStringLiteral("nota"), value));
        ASSERT_TRUE(doc.Save(target));
        ASSERT_TRUE(doc.OpenFromFile(target, false));
        EXPECT_EQ(doc.ReadNode(QStringLiteral("/Catalogo/Vehiculo[1]/Marca")), value);
        EXPECT_EQ(doc.ReadAttribute(QStringLiteral("/Catalogo/Vehiculo[1]"), QStringLiteral("nota")), value);
    }
    // Everything else the file held comes back too.
    EXPECT_EQ(doc.ReadNode(QStringLiteral("/Catalogo/Nota")), QStringLiteral("aparte"));
    EXPECT_EQ(doc.ReadNode(QStringLiteral("/Catalogo/Vehiculo[1]/Marca[1]")), QStringLiteral("Segunda"));
}

TEST_F(CGoXMLSave, keepsPermissionsAndFollowsLinks)
{
    ASSERT_TRUE(doc.OpenFromString(SmallCatalog, false));
    ASSERT_TRUE(writeAll(target, "viejo"));
    // 0640 differs from the 0644 a new file gets under the usual umask, so a replacement that did
    // not take over the mode would show.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = dir.filePath(QStringLiteral("enlace.xml"));
    ASSERT_TRUE(QFile::link(target, link));

    // Renaming a new file onto the link's own path would turn the link into a plain file and leave
    // viejo in the target; the next two checks catch either.
    ASSERT_TRUE(doc.Save(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), SmallCatalog.toUtf8());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folderEntries(dir.path()), QStringList({QStringLiteral("enlace.xml"), QStringLiteral("tesmar.xml")}));
}

TEST_F(CGoXMLSave, save_error)
{
    const QByteArray old = "<Catalogo>viejo</Catalogo>";
    ASSERT_TRUE(writeAll(target, old));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("carpeta.xml")));
    const QStringList before = folderEntries(dir.path());

    // No document at all, and a document whose root was deleted (it would not open again).
    EXPECT_FALSE(doc.Save(target));
    ASSERT_TRUE(doc.OpenFromString(QStringLiteral("<a/>"), false));
    ASSERT_TRUE(doc.DeleteNode(QStringLiteral("/a")));
    EXPECT_FALSE(doc.Save(target));

    ASSERT_TRUE(doc.OpenFromString(SmallCatalog, false));
    // In order: a missing folder, a folder in the file's place, the test folder itself, a path
    // through a plain file, a device that opens but fails writes for lack of space, and a null
    // name.
    const QString paths[] = {
        dir.filePath(QStringLiteral("falta/tesmar.xml")),
        dir.filePath(QStringLiteral("carpeta.xml")),
        dir.path(),
        dir.filePath(QStringLiteral("tesmar.xml/x")),
        QStringLiteral("/dev/full"),
        QString(),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(doc.Save(path));
    }
    EXPECT_EQ(readAll(target), old);
    EXPECT_EQ(folderEntries(dir.path()), before);
}

TEST_F(CGoXMLSave, fullDiskLeavesOldFileAsItWas)
{
    const QByteArray old = SmallCatalog.toUtf8();
    ASSERT_TRUE(writeAll(target, old));
    ASSERT_TRUE(doc.OpenFromFile(target, false));
    ASSERT_TRUE(doc.WriteNode(QStringLiteral("/Catalogo/Nota"), QString(100000, QLatin1Char('n'))));

    // A file-size limit makes every write past it fail as a full disk would.
    struct rlimit saved
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ ends the process by default; ignored, it lets the write fail with EFBIG instead. So
    // this comes before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit drops, so a process without privileges may raise it again. The
    // 100000-character note cannot fit in 4096 bytes.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because a failure reported now could itself be written
    // under the limit.
    const bool saved_ok = doc.Save(target);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(readAll(target), old);
    EXPECT_EQ(folderEntries(dir.path()), QStringList({QStringLiteral("tesmar.xml")}));
}

TEST_F(CGoXMLSave, readOnlyFolderLeavesOldFileAsItWas)
{
    const QByteArray old = "<a/>";
    ASSERT_TRUE(writeAll(target, old));
    ASSERT_TRUE(doc.OpenFromString(SmallCatalog, false));
    // Without write permission no file can be created in the folder or renamed into it. The 0755
    // set afterwards also lets QTemporaryDir delete the contents.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    // The superuser passes folder permission checks, so the save goes through runUnprivileged; the
    // lambda yields true when the save is refused.
    EXPECT_TRUE(runUnprivileged(dir.path(), [this] { return !doc.Save(target); }));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_EQ(readAll(target), old);
    EXPECT_EQ(folderEntries(dir.path()), QStringList({QStringLiteral("tesmar.xml")}));
}

TEST_F(CGoXMLSave, readOnlyFileIsRefusedAndLeftAsItWasForEveryUser)
{
    // A rename would replace it even where a plain write is refused, and the superuser is refused nothing.
    const QByteArray old = "<a/>";
    ASSERT_TRUE(writeAll(target, old));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    ASSERT_TRUE(doc.OpenFromString(SmallCatalog, false));
    EXPECT_FALSE(doc.Save(target));
    EXPECT_EQ(readAll(target), old);
    EXPECT_EQ(QFileInfo(target).permissions() & QFileDevice::WriteOwner, 0);
    EXPECT_EQ(folderEntries(dir.path()), QStringList({QStringLiteral("tesmar.xml")}));

    // Writable again, it is saved as usual.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    // Same document, not reopened: a refused save must not spoil a later one.
    EXPECT_TRUE(doc.Save(target));
    EXPECT_NE(readAll(target), old);
}

} // namespace
