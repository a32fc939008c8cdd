#include "BackgroundTask.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Waits on the worker until the window's thread has done what the test asks of it; false when it never did,
// which is what a frozen window gives.
bool waitForWindowThread(const std::atomic<bool>& done)
{
    for (int i = 0; i < 2000 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done;
}

TEST(BackgroundTaskTest, TheWindowKeepsHandlingEventsAndShowsABusyBarWhileTheWorkLasts)
{
    QWidget window;
    window.show();
    std::atomic<bool> progressShown = false;
    bool waitCursor = false;
    // Looks from the window's thread, as the operator would, for the busy bar.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (progress != nullptr && progress->isVisible() && progress->windowTitle() == "Lista de precios" &&
            progress->labelText() == "Preparando…" && progress->maximum() == 0) {
            waitCursor =
                QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            progressShown = true;
        }
    });
    look.start(20);

    QThread* workThread = nullptr;
    bool sawProgress = false;
    BackgroundTask::run(&window, "Lista de precios", "Preparando…", [&] {
        workThread = QThread::currentThread();
        sawProgress = waitForWindowThread(progressShown);
    });
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(waitCursor);
    EXPECT_NE(workThread, QThread::currentThread());
    // Everything is as before once the work is done.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(BackgroundTaskTest, AFailureOfTheWorkReachesTheCaller)
{
    int ran = 0;
    BackgroundTask::run(nullptr, "t", "l", [&ran] { ++ran; });
    EXPECT_EQ(ran, 1);

    EXPECT_THROW(BackgroundTask::run(nullptr, "t", "l", [] { throw std::runtime_error("disco lleno"); }),
                 std::runtime_error);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
