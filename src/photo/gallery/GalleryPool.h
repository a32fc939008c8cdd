#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class GalleryFolder;
class PictureLoader;

// Adds picture files to one vehicle's gallery on worker threads, reporting each file as soon as it is done, so a
// window shows each photo as it is ready and stays responsive.
//
// Each worker makes a photo's web picture and preview in memory (MakeWebPictures), then stores it (one store at a
// time: names are chosen and files written under a lock, so two workers never take the same name). Stopping lets
// a photo already being written finish (its files appear whole); every other photo is left before any file of it
// is written. Memory: one photo per worker, decoded already reduced when it is a JPEG.
class GalleryPool
{
public:
    struct Report
    {
        enum class Status
        {
            // Stored under name.
            Added,
            // The vehicle already has this very picture, as name; nothing was written.
            AlreadyThere,
            // Not added; message says which file and why, in Spanish.
            Refused,
            // Left because of Stop(); nothing of it was written.
            Stopped,
        };
        // Position of the file in the list given to Start.
        int index = 0;
        QString file;
        Status status = Status::Refused;
        QString name;
        QString message;
    };
    // Called on a worker thread, once per file, in the order the files are done; never two calls at once.
    using Reporter = std::function<void(const Report&)>;
    // Called once, after the last report, on a worker thread.
    using Finisher = std::function<void()>;

    // threads: how many workers (0: one per processor core, at most four).
    GalleryPool(const GalleryFolder& folder, std::shared_ptr<PictureLoader> loader, int threads = 0);
    // Stops and waits for the workers.
    ~GalleryPool();
    GalleryPool(const GalleryPool&) = delete;
    GalleryPool& operator=(const GalleryPool&) = delete;

    // Starts adding files to a vehicle whose gallery holds own (the limit of GalleryFolder::MaxPhotos counts
    // them); namedByOthers: the gallery names of every other vehicle. Waits for a previous run first, then sweeps the
    // temporary files an interrupted add left (GalleryFolder::SweepLeftovers).
    void Start(const QStringList& files, QStringList own, QStringList namedByOthers, Reporter report, Finisher done = {});
    // Asks the workers to stop; returns at once.
    void Stop();
    // Blocks until every file of the run is reported.
    void Wait();

private:
    void Work();
    void Deliver(const Report& report);

    const GalleryFolder& m_folder;
    std::shared_ptr<PictureLoader> m_loader;
    int m_threads;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_next{0};
    std::atomic<int> m_running{0};
    QStringList m_files;
    std::mutex m_store; // guards m_own, m_others and the folder's names while storing
    std::mutex m_report;
    QStringList m_own;
    QStringList m_others;
    Reporter m_reporter;
    Finisher m_finisher;
};
