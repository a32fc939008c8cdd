/*
 * Each catalog save leads here to a rebuild, unless the site was never started. One updater, made
 * on the first rebuild and kept, reads, builds and writes; a direct call to rebuild() hands its
 * error to the caller and leaves the told-once flag alone.
 */
#include "SiteKeeper.h"

#include "CatalogSession.h"
#include "DealerData.h"
#include "SiteUpdater.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

SiteKeeper::SiteKeeper(CatalogSession& session, std::function<void(const QString&)> failed, std::function<QDate()> today)
    : m_session(session)
    , m_failed(std::move(failed))
    , m_today(std::move(today))
{
    connect(&m_session, &CatalogSession::saved, this, &SiteKeeper::catalogSaved);
}

SiteKeeper::~SiteKeeper() = default;

QString SiteKeeper::indexFile() const
{
    return QDir(SiteUpdater::siteFolderOf(m_session.programFolder())).filePath(QStringLiteral("index.html"));
}

QString SiteKeeper::dealerFile() const
{
    return QDir(m_session.programFolder()).filePath(DealerData::fileName());
}

QString SiteKeeper::siteFolder() const
{
    return SiteUpdater::siteFolderOf(m_session.programFolder());
}

const SiteBuilder* SiteKeeper::builder() const
{
    return m_updater ? &m_updater->builder() : nullptr;
}

bool SiteKeeper::isStarted() const
{
    // Either one is enough, but a plain file in the folder's place does not count.
    return QFileInfo::exists(dealerFile()) || QFileInfo(SiteUpdater::siteFolderOf(m_session.programFolder())).isDir();
}

SiteWriter::Result SiteKeeper::rebuild()
{
    // Kept between rebuilds because its builder compares with its previous build; a fresh one
    // would report every file as changed.
    if (!m_updater) {
        const QString folder = m_session.programFolder();
        m_updater = std::make_unique<SiteUpdater>(folder, SiteUpdater::siteFolderOf(folder), SiteUpdater::Photos::Link,
                                                  true);
    }
    // The day is asked for each time, so sold vehicles age even while the program stays open.
    return m_updater->update(SiteUpdater::readVehicles(m_session.CatalogDoc()), m_today(), QLocale());
}

void SiteKeeper::catalogSaved()
{
    if (!isStarted()) {
        return;
    }
    const SiteWriter::Result result = rebuild();
    if (result) {
        m_failureTold = false;
    } else if (!m_failureTold) {
        // Saves that fail, fail, succeed and fail give two messages: the first and the last.
        m_failureTold = true;
        if (m_failed) {
            m_failed(result.error);
        }
    }
}
