/*
 * Checks how a publish plan is worked out from three lists, without a server: the local photos,
 * the manifest left by an earlier run and the names the server lists. The manifest or the listing
 * may be std::nullopt, which means unknown and is not the same as empty. A photo counts as current
 * only when manifest and listing both agree with it; the rest become uploads, and surplus remote
 * names become deletions or leftovers. The manifest tests take the text form through
 * formatManifest and back through parseManifest, which refuses a damaged text as a whole.
 */
#include "PublishPlanner.h"

#include <gtest/gtest.h>

namespace {

// The hash is one character repeated 64 times, so two photos have equal hashes exactly when they
// are given the same digit.
PhotoFile photo(const char* name, qint64 size, char hashDigit)
{
    return {QString::fromUtf8(name), size, QByteArray(64, hashDigit)};
}

TEST(PublishPlanner, UploadsWhatTheServerDoesNotHoldAsItIs)
{
    const QList<PhotoFile> local{photo("a.jpg", 10, '1'), photo("b.jpg", 20, '2'), photo("c.jpg", 30, '3')};
    const QList<PhotoFile> manifest{photo("a.jpg", 10, '1'), photo("b.jpg", 20, '2'), photo("c.jpg", 30, '3')};
    const QStringList remote{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")};
    struct Case
    {
        const char* name;
        std::optional<QList<PhotoFile>> manifest;
        std::optional<QStringList> remote;
        QStringList uploads;
        QStringList additions; // of the uploads, those that may go up under their own name
    };
    // Only the hash of b.jpg differs here, at an unchanged 20 bytes; below, c.jpg keeps its hash
    // and goes from 30 to 31 bytes. Either difference alone must cause an upload.
    QList<PhotoFile> sameSizeChanged = manifest;
    sameSizeChanged[1].sha256 = QByteArray(64, 'f');
    QList<PhotoFile> resized = manifest;
    resized[2].size = 31;
    const Case cases[] = {
        {"manifest current", manifest, remote, {}, {}},
        {"no manifest", std::nullopt, remote, {"a.jpg", "b.jpg", "c.jpg"}, {}},
        {"changed with the same size", sameSizeChanged, remote, {"b.jpg"}, {}},
        {"changed size", resized, remote, {"c.jpg"}, {}},
        {"not in the manifest", manifest.mid(1), remote, {"a.jpg"}, {}},
        // Named by the manifest: a cut upload under that name would pass for the published photo.
        {"listed but lost by the server", manifest, QStringList{"a.jpg", "c.jpg"}, {"b.jpg"}, {}},
        {"folder not listed", manifest, std::nullopt, {"a.jpg", "b.jpg", "c.jpg"}, {}},
        {"new to the server", std::nullopt, QStringList{"b.jpg"}, {"a.jpg", "b.jpg", "c.jpg"}, {"a.jpg", "c.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PublishPlan plan = PublishPlanner::plan(local, c.manifest, c.remote);
        EXPECT_EQ(plan.uploads, c.uploads);
        EXPECT_EQ(plan.additions, c.additions);
        // A local photo lands in one of the two lists: with b.jpg changed, 2 current and 1 upload
        // make 3.
        EXPECT_EQ(plan.current.size() + plan.uploads.size(), local.size());
        EXPECT_TRUE(plan.deletions.isEmpty());
    }

    // A server may not tell cases apart: a name it holds in another case is no new name.
    const PublishPlan plan = PublishPlanner::plan(local, manifest.mid(2), QStringList{"A.JPG", "c.jpg"});
    EXPECT_EQ(plan.uploads, (QStringList{"a.jpg", "b.jpg"}));
    // a.jpg is an upload but no addition because of A.JPG; b.jpg is in neither the listing nor the
    // manifest, which was cut down to c.jpg.
    EXPECT_EQ(plan.additions, QStringList{"b.jpg"});
}

TEST(PublishPlanner, DeletesRemotePhotosNoLongerLocalAndLeftovers)
{
    const QList<PhotoFile> local{photo("a.jpg", 10, '1')};
    const QStringList remote{QStringLiteral("a.jpg"),
                             QStringLiteral("A.JPG"),
                             QStringLiteral("viejo.Jpg"),
                             QStringLiteral("leeme.txt"),
                             QStringLiteral(".tesmar-publicado"),
                             QStringLiteral("b.jpg.tesmar-tmp"),
                             QStringLiteral("../x.jpg"),
                             QStringLiteral("sub/y.jpg")};
    const PublishPlan plan = PublishPlanner::plan(local, QList<PhotoFile>{photo("a.jpg", 10, '1')}, remote);
    EXPECT_EQ(plan.uploads, QStringList());
    // Names are compared with their case, so A.JPG goes although a.jpg is local. The text file,
    // the manifest itself and names with a slash stay.
    EXPECT_EQ(plan.deletions, (QStringList{QStringLiteral("A.JPG"), QStringLiteral("viejo.Jpg")}));
    // A temporary name is a leftover even when no local photo b.jpg belongs to it.
    EXPECT_EQ(plan.leftovers, QStringList{QStringLiteral("b.jpg.tesmar-tmp")});
}

// Beside the catalog live the dealer's own files: only what a run put there (its manifest says) ever goes.
TEST(PublishPlanner, FolderSharedWithOthersLosesOnlyWhatTheManifestNames)
{
    const QList<PhotoFile> local{photo("index.html", 10, '1')};
    const QList<PhotoFile> manifest{photo("index.html", 10, '1'), photo("viejo.html", 5, '2'), photo("ido.html", 5, '3')};
    const QStringList remote{QStringLiteral("index.html"),
                             QStringLiteral("viejo.html"),
                             QStringLiteral("contacto.html"),
                             QStringLiteral("banner.jpg"),
                             QStringLiteral("tesmar.xml"),
                             QStringLiteral("index.html.tesmar-tmp")};
    // In this mode a deletion needs both remote sources: viejo.html is in the manifest and in the
    // listing, contacto.html only in the listing.
    const auto published = PublishPlanner::Deletions::Published;
    PublishPlan plan = PublishPlanner::plan(local, manifest, remote, published);
    EXPECT_EQ(plan.current, QList<PhotoFile>{local});
    EXPECT_EQ(plan.deletions, QStringList{QStringLiteral("viejo.html")}); // ido.html is gone already
    EXPECT_EQ(plan.leftovers, QStringList{QStringLiteral("index.html.tesmar-tmp")});
    // Without a manifest, or a listing, nothing is known to be the run's: nothing goes.
    EXPECT_EQ(PublishPlanner::plan(local, std::nullopt, remote, published).deletions, QStringList());
    EXPECT_EQ(PublishPlanner::plan(local, manifest, std::nullopt, published).deletions, QStringList());
}

TEST(PublishManifest, RoundTripsAwkwardNames)
{
    // 123456789012 does not fit in 32 bits, and the punctuation in the names does no harm because
    // the fields are parted by tabs.
    const QList<PhotoFile> photos{
        photo("con blancos.jpg", 0, 'a'), photo("a=b;c,#d.jpg", 123456789012, 'b'), photo("ñandú.JPG", 7, 'c')};
    const QByteArray text = PublishPlanner::formatManifest(photos);
    EXPECT_TRUE(text.startsWith("# tesmar-publicado 1\n"));
    EXPECT_EQ(PublishPlanner::parseManifest(text), photos);
    // A name no line can hold is left out: such a photo is sent every time.
    EXPECT_EQ(PublishPlanner::parseManifest(PublishPlanner::formatManifest(photos + QList{photo("x\ny.jpg", 1, 'd')})),
              photos);
    // An empty list is a valid manifest and differs from std::nullopt, which stands for an
    // unreadable one.
    EXPECT_EQ(PublishPlanner::parseManifest(PublishPlanner::formatManifest({})), QList<PhotoFile>());
}

TEST(PublishManifest_error, ForeignOrDamagedTextIsNoManifest)
{
    const QByteArray hash(64, 'a');
    // From the fourth text on the header is right and a single field or the final line end is
    // wrong; one such line discards the whole manifest.
    const QByteArray texts[] = {
        "",
        "<html>404</html>\n",
        "# tesmar-publicado 2\n",
        "# tesmar-publicado 1\na.jpg\t10\t" + hash, // cut before its end
        "# tesmar-publicado 1\na.jpg\t10\n",
        "# tesmar-publicado 1\na.jpg\t-1\t" + hash + "\n",
        "# tesmar-publicado 1\na.jpg\tdiez\t" + hash + "\n",
        "# tesmar-publicado 1\na.jpg\t10\t" + hash.left(63) + "\n",
        "# tesmar-publicado 1\na.jpg\t10\t" + hash.toUpper() + "\n",
        "# tesmar-publicado 1\n../a.jpg\t10\t" + hash + "\n",
        "# tesmar-publicado 1\n\t10\t" + hash + "\n",
    };
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(PublishPlanner::parseManifest(text), std::nullopt);
    }
}

} // namespace
