/*
 * Runs SiteWriter against real files in temporary folders and checks both the counts it reports
 * and the bytes left on disk. A set of pages goes in as a map from relative path to content, and a
 * later write with a new SiteWriter on the same folder stands for the next run of the program.
 * What one run hands to the next is therefore only what lies in the folder: the pages and the list
 * file `.tesmar-sitio`. The tests change pages, links, permissions and times by hand between runs,
 * so the order of their steps matters.
 */
#include "SiteWriter.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file that cannot be opened gives a marker text instead of empty bytes, so a missing page
// cannot pass for an empty one in a comparison.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Opening for writing only truncates, so the file ends up with exactly these bytes, and its folder
// must already exist. The QFile destructor flushes and closes before the helper returns, which
// lets the caller read the file or set its time at once. A failed ASSERT leaves only this helper;
// the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(SiteWriterTest, WritesOnlyChangedFilesAndRemovesOnlyItsOwn)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sitio"));
    SiteFiles files{{QStringLiteral("index.html"), "uno"}, {QStringLiteral("vehiculo/a.html"), "a"}};
    SiteWriter first(folder);
    // The empty change set does not hold anything back: both pages are new on disk, so both are
    // written.
    SiteWriter::Result result = first.write(files, {});
    ASSERT_TRUE(result) << result.error.toStdString();
    EXPECT_EQ(result.written, 2);
    // This file is not among the pages given to the writer, so the later removal must leave it
    // alone.
    writeFile(folder + QStringLiteral("/notas.txt"), "del concesionario");

    // A new writer (a new run of the program) compares with the disk.
    SiteWriter second(folder);
    EXPECT_EQ(second.write(files, {}).written, 0);
    files.erase(QStringLiteral("vehiculo/a.html"));
    files[QStringLiteral("index.html")] = "dos";
    // The first list names pages whose content changed, the second names pages that are gone. Both
    // agree with the edits just made to the map, hence one file written and one removed.
    SiteChanges changes{{QStringLiteral("index.html")}, {QStringLiteral("vehiculo/a.html")}};
    result = second.write(files, changes);
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(readFile(folder + QStringLiteral("/index.html")), "dos");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/vehiculo/a.html")));
    EXPECT_EQ(readFile(folder + QStringLiteral("/notas.txt")), "del concesionario");
}

TEST(SiteWriterTest, NeverWritesOutsideItsFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sitio"));
    const QString outside = dir.filePath(QStringLiteral("fuera.html"));
    writeFile(outside, "intacto");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A link in the folder is replaced, not followed.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/index.html")));
    SiteWriter writer(folder);
    ASSERT_TRUE(writer.write({{QStringLiteral("index.html"), "nuevo"}}, {}));
    // Writing through the link would have put "nuevo" here; the old text shows that only the link
    // itself was replaced.
    EXPECT_EQ(readFile(outside), "intacto");
    EXPECT_EQ(readFile(folder + QStringLiteral("/index.html")), "nuevo");

    // Some of these climb out directly or after going down first, and others are absolute, empty
    // or just a dot. "a/b/c.html" stays inside but is two folders deep, while the one-level
    // "vehiculo/a.html" is accepted in other tests. The last one holds a single backslash.
    for (const char* path : {"../fuera.html", "/tmp/x.html", "vehiculo/../../x", "a/b/c.html", ".", "", "a\\b"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(SiteWriter::isSafePath(QString::fromLatin1(path)));
        // Each path gets its own writer, so a refusal cannot come from state left by the path
        // before it.
        SiteWriter other(folder);
        EXPECT_FALSE(other.write({{QString::fromLatin1(path), "x"}}, {}));
    }
    EXPECT_EQ(readFile(outside), "intacto");
}

TEST(SiteWriterTest, UnwritableFolderGivesASpanishReason)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sitio"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Read and search permission stay, so the folder can be entered and listed, but no file can be
    // created in it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // On Unix these permission bits do not stop a root process, so the mode alone would not make
    // the write fail there. The lambda folds both conditions into one bool: the write must fail,
    // and its message must start with the Spanish text.
    EXPECT_TRUE(runUnprivileged(folder, [&folder] {
        SiteWriter writer(folder);
        const SiteWriter::Result result = writer.write({{QStringLiteral("index.html"), "x"}}, {});
        return !result.ok && result.error.startsWith(QLatin1String("No se pudo escribir"));
    }));
}

TEST(SiteWriterTest, PhotosAreLinkedOrCopied)
{
    QTemporaryDir dir;
    const QString photos = dir.filePath(QStringLiteral("jpg"));
    ASSERT_TRUE(QDir().mkpath(photos));
    writeFile(photos + QStringLiteral("/a.jpg"), "foto");

    SiteWriter linked(dir.filePath(QStringLiteral("sitio")));
    ASSERT_TRUE(linked.write({{QStringLiteral("index.html"), "x"}}, {}));
    ASSERT_TRUE(linked.linkPhotos(photos));
    // QFile gives the target of a link as an absolute path, so the expected side is made absolute
    // too.
    EXPECT_EQ(QFile::symLinkTarget(dir.filePath(QStringLiteral("sitio/img"))), QFileInfo(photos).absoluteFilePath());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("sitio/img/a.jpg"))), "foto");
    // Linking again when the link already exists must count as success, as happens when the site
    // is written a second time.
    EXPECT_TRUE(linked.linkPhotos(photos));

    SiteWriter copied(dir.filePath(QStringLiteral("copia")));
    ASSERT_TRUE(copied.write({{QStringLiteral("index.html"), "x"}}, {}));
    QString error;
    // From the photo folder, "../jpg/a.jpg" leads back to the same existing a.jpg. It is thus left
    // out because of its form and not because the file is missing, and the call still succeeds;
    // the count of one file below confirms that it added nothing.
    ASSERT_TRUE(copied.copyPhotos(photos, {QStringLiteral("a.jpg"), QStringLiteral("../jpg/a.jpg")}, error));
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("copia/img"))).isSymLink());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("copia/img/a.jpg"))), "foto");
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("copia/img"))).entryList(QDir::Files).size(), 1);
}

namespace {

// The structure starts zeroed, so a failed stat gives time zero rather than garbage. The
// nanoseconds are kept, which is what makes it possible to put a time back exactly.
timespec modificationTime(const QString& path)
{
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

void setModificationTime(const QString& path, const timespec& time)
{
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

TEST(SiteWriterTest, FolderListSparesReadingUnchangedFilesAndCatchesHandEdits)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sitio"));
    const SiteFiles files{{QStringLiteral("index.html"), "indice"},
                          {QStringLiteral("vehiculo/a.html"), "pagina a"},
                          {QStringLiteral("vehiculo/b.html"), "pagina b"},
                          {QStringLiteral("vehiculo/c.html"), "pagina c"},
                          {QStringLiteral("vehiculo/d.html"), "pagina d"}};
    ASSERT_TRUE(SiteWriter(folder).write(files, {}));

    // Same size, time put back: the list vouches for it, so a new run trusts it without reading it. (Shown by
    // the bytes it leaves alone; a comparison would have rewritten them.)
    const QString trusted = folder + QStringLiteral("/vehiculo/a.html");
    // The time has to be taken before the edit, since writing the file moves it. "pagina a" and
    // "PAGINA A" are both 8 bytes long, so with the time restored neither size nor time shows the
    // edit.
    const timespec written = modificationTime(trusted);
    writeFile(trusted, "PAGINA A");
    setModificationTime(trusted, written);
    // Edits the list cannot vouch for: another size; the same size at another time; a file removed.
    writeFile(folder + QStringLiteral("/index.html"), "otro indice");
    const QString sameSize = folder + QStringLiteral("/vehiculo/b.html");
    writeFile(sameSize, "PAGINA B");
    timespec later = modificationTime(sameSize);
    // A whole five seconds makes the time differ even if the edit came right after the first
    // write.
    later.tv_sec += 5;
    setModificationTime(sameSize, later);
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/vehiculo/c.html")));

    SiteWriter second(folder);
    const SiteWriter::Result result = second.write(files, {});
    ASSERT_TRUE(result) << result.error.toStdString();
    // The three are index.html (size), b.html (time) and c.html (missing). a.html passes as
    // unchanged and d.html was never touched.
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(readFile(trusted), "PAGINA A");
    EXPECT_EQ(readFile(folder + QStringLiteral("/index.html")), "indice");
    EXPECT_EQ(readFile(sameSize), "pagina b");
    EXPECT_EQ(readFile(folder + QStringLiteral("/vehiculo/c.html")), "pagina c");

    // The list is kept current by later writes too: a third run finds nothing to do.
    SiteFiles changed = files;
    changed[QStringLiteral("vehiculo/d.html")] = "pagina d, nueva";
    ASSERT_TRUE(second.write(changed, SiteChanges{{QStringLiteral("vehiculo/d.html")}, {}}));
    // a.html still holds "PAGINA A" at this point, yet nothing is written: the list goes on
    // vouching for it after the write that touched only d.html.
    EXPECT_EQ(SiteWriter(folder).write(changed, {}).written, 0);

    // Without the list (or with one from before stamps), every file is compared with its bytes.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/.tesmar-sitio")));
    SiteWriter third(folder);
    const SiteWriter::Result compared = third.write(changed, {});
    // Now the edit in a.html comes to light, because its bytes are compared; it is the only page
    // that differs.
    EXPECT_EQ(compared.written, 1);
    EXPECT_EQ(readFile(trusted), "pagina a");
    // The run without a list must have left a usable one or matching pages behind, so the next run
    // has nothing to write.
    EXPECT_EQ(SiteWriter(folder).write(changed, {}).written, 0);
}
