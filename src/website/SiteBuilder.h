#pragma once

#include "PageTemplate.h"
#include "SiteInput.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <vector>

// The files of the site by their path relative to the site's folder ("index.html", "vehiculo/mazda-2012-t-1.html").
// Photos are not among them: the pages link them in img/, where publishing already puts them.
using SiteFiles = std::map<QString, QByteArray>;

// What a build changed against the previous build of the same builder (everything, the first time).
struct SiteChanges
{
    // Files that are new or whose bytes changed, in path order.
    QStringList written;
    // Files the previous build had and this one has not.
    QStringList removed;

    bool isEmpty() const { return written.isEmpty() && removed.isEmpty(); }
};

// Makes the dealer's web site from the vehicles and the dealer's data: static pages, a style sheet, a small script
// and the lists search engines read. The result depends on the inputs only; the builder keeps what it made so a
// build after a small change renders only the pages that change (a changed vehicle's page, the index pages, the
// list of vehicles and the sitemap).
class SiteBuilder
{
public:
    SiteBuilder();
    ~SiteBuilder();
    SiteBuilder(const SiteBuilder&) = delete;
    SiteBuilder& operator=(const SiteBuilder&) = delete;

    // Builds the site of these vehicles (in catalog order) and returns what changed since the last build.
    SiteChanges build(const std::vector<SiteVehicle>& vehicles, const SiteSettings& settings);
    // The files of the last build.
    const SiteFiles& files() const { return m_files; }
    // The SHA-256 of a file of the last build (lower-case hex), for a publishing step that sends only what
    // changed; empty when there is no such file.
    QByteArray sha256(const QString& path) const;

    // The site of these vehicles, made from nothing kept.
    static SiteFiles site(const std::vector<SiteVehicle>& vehicles, const SiteSettings& settings);

    // The path of a vehicle's page for a slug.
    static QString pagePath(const QString& slug);
    // The path of index page number (1 is index.html).
    static QString indexPath(int number);
    // Whether a file of the site links the vehicles' pages (the index pages, the search list, the sitemap), so
    // that a copy elsewhere must follow the pages it links rather than precede them.
    static bool linksPages(const QString& path);

    // How many threads make the vehicles' pages (0: as many as the machine runs at once). The site is the same
    // whatever the number.
    void setThreads(int threads) { m_threads = threads; }

private:
    struct Entry;
    struct Shared;
    struct Scratch;
    struct Pool;

    void prepareShared(const SiteSettings& settings, SiteChanges& changes);
    void setFile(const QString& path, QByteArray bytes, SiteChanges& changes);
    void render(Entry& entry, const QString& slug, Scratch& scratch) const;
    void writeVehicleList(const std::vector<Entry*>& patched, bool orderChanged, SiteChanges& changes);

    std::unique_ptr<Shared> m_shared;
    int m_threads = 0;
    // Where the entries are kept (before them, to outlive them).
    std::unique_ptr<Pool> m_pool;
    // What was made for each vehicle shown, by slug.
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    // The entry of each vehicle of the last build by its place in the catalog (null when it was not shown), to
    // find them without a look-up while the slugs stay the same.
    std::vector<Entry*> m_byPosition;
    // The vehicles shown by the last build, in catalog order and in the order of the index.
    std::vector<Entry*> m_shownCatalog;
    std::vector<Entry*> m_shown;
    // Where each vehicle's entry starts in vehiculos.js, in index order, and where the list ends: a changed
    // vehicle is patched in place.
    std::vector<qsizetype> m_dataOffsets;
    // The brands of the filter and their keys, one a line.
    QList<TemplateValues> m_brandValues;
    QString m_brandKeys;
    // For each index page: the cards it was made from, to know whether it must be made again.
    std::vector<std::vector<std::pair<const Entry*, quint64>>> m_pageCards;
    QByteArray m_pageHead;
    // Slugs of the previous build's vehicles by position, with the fields they came from.
    std::vector<std::pair<std::array<QString, 3>, QString>> m_slugCache;
    // The slugs of the last build before and after they were made unique.
    QStringList m_baseSlugs;
    QStringList m_slugs;
    quint64 m_version = 0;
    SiteFiles m_files;
    mutable QHash<QString, QByteArray> m_hashes;
};
