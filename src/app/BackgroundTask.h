#pragma once

#include <QString>

#include <functional>

class QWidget;

// Long work (a price list of thousands of vehicles) done off the window's thread. The windows keep repainting
// meanwhile, under a wait cursor; the operator's clicks and keys wait. Work that lasts more than half a second
// shows a small modal window with a busy bar, which goes when the work is done.
namespace BackgroundTask {

// Runs work on a worker thread and returns when it has ended; an exception it throws is thrown again here.
// work must not touch widgets or the catalog's document: it gets what it needs copied beforehand.
void run(QWidget* parent, const QString& title, const QString& label, const std::function<void()>& work);

} // namespace BackgroundTask
