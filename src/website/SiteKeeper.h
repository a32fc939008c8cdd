#pragma once

#include "SiteWriter.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CatalogSession;
class SiteUpdater;

// Keeps the web site beside the open catalog (sitio/) current: after each save of the catalog it rebuilds the site,
// writing only what the save changed. The site is kept once the dealer has started it (sitio.ini or sitio/ exists
// beside the catalog), so a dealer who never uses it gets no folder.
class SiteKeeper : public QObject
{
    Q_OBJECT
public:
    // failed: told, in Spanish, why the site could not be written after a save; told once until a write succeeds
    // again. today: the day of each build (the real date by default).
    SiteKeeper(CatalogSession& session,
               std::function<void(const QString&)> failed,
               std::function<QDate()> today = &QDate::currentDate);
    ~SiteKeeper() override;

    // Builds the site now and writes what changed; the error of the result says why it could not be written.
    SiteWriter::Result rebuild();
    // Whether the site is kept after each save.
    bool isStarted() const;
    // The site's first page.
    QString indexFile() const;
    // The file of the dealer's data beside the catalog.
    QString dealerFile() const;
    // The site's folder beside the catalog.
    QString siteFolder() const;
    // What the last rebuild made; nothing before the first.
    const SiteBuilder* builder() const;

private:
    void catalogSaved();

    CatalogSession& m_session;
    std::function<void(const QString&)> m_failed;
    std::function<QDate()> m_today;
    std::unique_ptr<SiteUpdater> m_updater;
    bool m_failureTold = false;
};
