#include "BackgroundTask.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace BackgroundTask {

void run(QWidget* parent, const QString& title, const QString& label, const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));

    // Made only when the work lasts: a window that flashes for a moment would only distract.
    std::unique_ptr<QProgressDialog> progress;
    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, [&] {
        progress = std::make_unique<QProgressDialog>(label, QString(), 0, 0, parent);
        progress->setWindowTitle(title);
        progress->setWindowModality(Qt::WindowModal);
        progress->setCancelButton(nullptr);
        progress->show();
    });

    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    showLater.start(500);
    // Repaints and timers go on; clicks and keys would start other work on what this one reads.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the program is told to quit: the work still has to end before its data goes.
    worker->wait();
    showLater.stop();
    progress.reset();
    QApplication::restoreOverrideCursor();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace BackgroundTask
