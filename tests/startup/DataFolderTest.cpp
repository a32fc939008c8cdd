/*
 * Tests how the program decides where its catalog lives, in two separate steps. DataFolder::choose
 * turns a set of facts into a mode, a catalog folder and possibly a sample to copy, and is tested
 * with made-up paths and a table of cases. DataFolder::observe gathers those facts from the disk,
 * and is tested on a temporary tree that gains files step by step.
 */
#include "DataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Made-up paths that the tests do not create: the decision is expected to follow from the facts
// passed in.
const QString kExe = QStringLiteral("/opt/tesmar/bin");
const QString kUser = QStringLiteral("/home/ana/.local/share/tesmar");
const QString kSample = QStringLiteral("/opt/tesmar/share/tesmar");

struct ChoiceCase
{
    // Shown through SCOPED_TRACE to tell which row failed.
    const char* name;
    DataFolder::Facts facts;
    DataFolder::Mode mode;
    QString catalogFolder;
    // Empty when nothing is to be copied.
    QString sampleToCopy;
};

// Fills Facts by position, so the values must keep the order of its members. Neighbouring flags
// are all bool, and swapping two of them would still compile.
DataFolder::Facts facts(bool writable, bool sounds, bool catalogBeside, bool userCatalog, QString chosen = {})
{
    return {kExe, writable, sounds, catalogBeside, kUser, userCatalog, kSample, std::move(chosen)};
}

TEST(DataFolderTest, ChoosesWhereTheCatalogLives)
{
    using Mode = DataFolder::Mode;
    // The same facts as a first start of an installed program, but with no sample folder, so the
    // expected copy source becomes empty.
    DataFolder::Facts noSample = facts(false, false, false, false);
    noSample.sampleFolder.clear();
    // clang-format off
    const ChoiceCase cases[] = {
        {"a writable folder with the sounds (a copied program)", facts(true, true, false, false),   Mode::Portable,  kExe,  {}},
        {"installed, read-only, first start",                    facts(false, false, false, false), Mode::Installed, kUser, kSample},
        {"installed, second start",                              facts(false, false, false, true),  Mode::Installed, kUser, {}},
        {"read-only even with the sounds",                       facts(false, true, false, false),  Mode::Installed, kUser, kSample},
        {"writable without the sounds (the build tree)",         facts(true, false, false, false),  Mode::Installed, kUser, kSample},
        {"a catalog beside a read-only executable",              facts(false, false, true, false),  Mode::Portable,  kExe,  {}},
        {"a catalog beside wins over the user's",                facts(true, false, true, true),    Mode::Portable,  kExe,  {}},
        {"installed without a sample",                           noSample,                           Mode::Installed, kUser, {}},
        {"--catalogo wins over a catalog beside",
         facts(true, true, true, false, "/srv/stock/tesmar.xml"),                                   Mode::Chosen, "/srv/stock", {}},
        {"--catalogo on a first start copies nothing",
         facts(false, false, false, false, "/srv/stock/tesmar.xml"),                                Mode::Chosen, "/srv/stock", {}},
    };
    // clang-format on
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Together the rows fix an order of precedence: a chosen catalog first, then one beside
        // the executable, then a writable folder with sounds, and otherwise the user's folder.
        // Only that last case may copy a sample, and only when the user has no catalog yet.
        const DataFolder folder = DataFolder::choose(c.facts);
        EXPECT_EQ(folder.mode(), c.mode);
        EXPECT_EQ(folder.catalogFolder(), c.catalogFolder);
        // Both paths follow from the folder: /srv/stock gives /srv/stock/tesmar.xml and
        // /srv/stock/jpg.
        EXPECT_EQ(folder.catalogFile(), c.catalogFolder + "/tesmar.xml");
        EXPECT_EQ(folder.photoFolder(), c.catalogFolder + "/jpg");
        EXPECT_EQ(folder.sampleToCopy(), c.sampleToCopy);
    }
}

// observe() reads the facts from a tree laid out as installed: bin/ and share/tesmar/ side by side.
TEST(DataFolderTest, ObservesTheFolders)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir tree(root.path());
    // Creates an empty file and its parent folders. The lambda returns nothing because ASSERT_TRUE
    // can only be used in a void function.
    const auto touch = [&](const QString& path) {
        ASSERT_TRUE(tree.mkpath(QFileInfo(tree.filePath(path)).path()));
        QFile file(tree.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // Only bin and user are made here; share/tesmar stays absent so that the first observation
    // finds no sample.
    ASSERT_TRUE(tree.mkpath("bin"));
    ASSERT_TRUE(tree.mkpath("user"));
    const QString exe = tree.filePath("bin");
    const QString user = tree.filePath("user");
    EXPECT_EQ(DataFolder::installedDataFolder(exe), tree.filePath("share/tesmar"));

    DataFolder::Facts seen = DataFolder::observe(exe, user, QString());
    EXPECT_TRUE(seen.executableFolderWritable);
    EXPECT_FALSE(seen.soundsBesideExecutable);
    EXPECT_FALSE(seen.catalogBesideExecutable);
    EXPECT_FALSE(seen.catalogInUserDataFolder);
    EXPECT_TRUE(seen.sampleFolder.isEmpty()); // nothing installed
    EXPECT_EQ(DataFolder::choose(seen).sampleToCopy(), "");

    touch("share/tesmar/tesmar.xml");
    touch("bin/resources/click.wav");
    touch("user/tesmar.xml");
    seen = DataFolder::observe(exe, user, "/x/tesmar.xml");
    EXPECT_TRUE(seen.soundsBesideExecutable);
    // Still false: the catalogs created so far are in share/tesmar and user, not in bin.
    EXPECT_FALSE(seen.catalogBesideExecutable);
    EXPECT_TRUE(seen.catalogInUserDataFolder);
    EXPECT_EQ(seen.sampleFolder, tree.filePath("share/tesmar"));
    EXPECT_EQ(seen.chosenCatalog, "/x/tesmar.xml");

    touch("bin/tesmar.xml");
    EXPECT_TRUE(DataFolder::observe(exe, user, QString()).catalogBesideExecutable);
    // A folder where the user's catalog would be still counts as taken: the sample never goes over it.
    ASSERT_TRUE(QFile::remove(tree.filePath("user/tesmar.xml")));
    // Possible only after the file of that name was removed, since a folder cannot be made where a
    // file stands.
    ASSERT_TRUE(tree.mkpath("user/tesmar.xml"));
    EXPECT_TRUE(DataFolder::observe(exe, user, QString()).catalogInUserDataFolder);
}

} // namespace
