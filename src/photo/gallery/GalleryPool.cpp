/*
 * Runs a batch of picture files through a set of threads that share one atomic index, so each file
 * is taken by one worker. Pictures are prepared in parallel, while m_store serialises the limit
 * check, the choice of name and the writing. m_report serialises the callbacks. Start fills the
 * shared fields before any thread exists, and Wait must join the old threads before those fields
 * change again.
 */
#include "GalleryPool.h"

#include "GalleryFolder.h"
#include "PictureFileLoader.h"
#include "RaisedError.h"
#include "WebPictures.h"

#include <QFileInfo>

#include <algorithm>
#include <new>

namespace {

QString Full(const QString& file)
{
    return QStringLiteral("La galería ya tiene %1 fotos: «%2» no se agregó.")
        .arg(GalleryFolder::MaxPhotos)
        .arg(QFileInfo(file).fileName());
}

} // namespace

// The folder is held by reference and must outlive the pool. hardware_concurrency may return 0
// when the count is unknown, which the clamp turns into one worker.
GalleryPool::GalleryPool(const GalleryFolder& folder, std::shared_ptr<PictureLoader> loader, int threads)
    : m_folder(folder)
    , m_loader(loader ? std::move(loader) : std::make_shared<PictureFileLoader>())
    , m_threads(threads > 0 ? threads : std::clamp(int(std::thread::hardware_concurrency()), 1, 4))
{}

GalleryPool::~GalleryPool()
{
    Stop();
    Wait();
}

// Must not be called from a callback, nor may Wait: both join the workers, and a thread cannot
// join itself.
void GalleryPool::Start(const QStringList& files, QStringList own, QStringList namedByOthers, Reporter report, Finisher done)
{
    Wait();
    // What an add cut short by the end of the program left behind goes before this one writes anything.
    m_folder.SweepLeftovers(own + namedByOthers);
    // Cleared only after Wait, so a Stop meant for the previous run still reaches its workers.
    m_stop = false;
    m_next = 0;
    m_files = files;
    m_own = std::move(own);
    m_others = std::move(namedByOthers);
    m_reporter = std::move(report);
    m_finisher = std::move(done);
    // At least one worker starts even for an empty list, so the finisher is called in that case
    // too.
    const int workers = std::max(1, std::min(m_threads, int(files.size())));
    // Set before the first thread starts; counting up inside the loop would let a quick worker
    // bring it to zero and finish the run early.
    m_running = workers;
    for (int i = 0; i < workers; ++i) {
        m_workers.emplace_back([this] { Work(); });
    }
}

void GalleryPool::Stop()
{
    m_stop = true;
}

void GalleryPool::Wait()
{
    for (std::thread& worker : m_workers) {
        worker.join();
    }
    m_workers.clear();
}

void GalleryPool::Deliver(const Report& report)
{
    const std::lock_guard lock(m_report);
    if (m_reporter) {
        m_reporter(report);
    }
}

void GalleryPool::Work()
{
    // The loop does not end on Stop. The remaining files are still taken and reported as Stopped,
    // so every file gets its report.
    for (int i = m_next++; i < m_files.size(); i = m_next++) {
        Report report;
        report.index = i;
        report.file = m_files[i];
        // The lock is released on return, as m_store is not recursive and is taken again below.
        // This early look merely saves decoding a photo that has no place.
        const auto full = [this] {
            const std::lock_guard lock(m_store);
            return m_own.size() >= GalleryFolder::MaxPhotos;
        };
        try {
            if (m_stop) {
                report.status = Report::Status::Stopped;
            } else if (full()) {
                report.message = Full(report.file);
            } else {
                const WebPictures pictures = MakeWebPictures(report.file, *m_loader, &m_stop);
                const std::lock_guard lock(m_store);
                // The flag and the limit are tested again because both may have changed while this
                // worker was decoding or waiting for the lock. With 59 photos and two workers,
                // both pass the first check, but the second to get here finds 60.
                if (m_stop) {
                    report.status = Report::Status::Stopped;
                } else if (m_own.size() >= GalleryFolder::MaxPhotos) {
                    report.message = Full(report.file);
                } else {
                    const GalleryFolder::Stored stored = m_folder.Store(pictures, report.file, m_own, m_others);
                    if (!stored.duplicate) {
                        // Appending under the lock lets the next store see this photo, both for
                        // the limit and for finding duplicates.
                        m_own.append(stored.name);
                    }
                    report.status = stored.duplicate ? Report::Status::AlreadyThere : Report::Status::Added;
                    report.name = stored.name;
                }
            }
        } catch (const RaisedError& e) {
            report.status = e.number() == Stopped ? Report::Status::Stopped : Report::Status::Refused;
            report.message = e.description();
        } catch (const std::bad_alloc&) {
            // The status is still the default, Refused. Catching this here costs one file rather
            // than the program, since an exception leaving a thread ends the process.
            report.message = QStringLiteral("No hay memoria suficiente para abrir la imagen «%1».")
                                 .arg(QFileInfo(report.file).fileName());
        }
        // The store lock is already released here, so a slow reporter does not hold up another
        // worker's writing.
        Deliver(report);
    }
    // Each worker delivers its last report before counting itself out, so whoever reaches zero
    // knows that no report is still to come.
    if (--m_running == 0) {
        const std::lock_guard lock(m_report);
        if (m_finisher) {
            m_finisher();
        }
    }
}
