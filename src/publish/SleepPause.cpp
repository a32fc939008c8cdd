/*
 * Sleeps on a condition variable, so interrupt() from another thread ends the current wait and
 * later ones at once.
 */
#include "SleepPause.h"

#include <chrono>

void SleepPause::wait(int lWaitMilliseconds)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(lWaitMilliseconds), [this] { return m_interrupted; });
}

void SleepPause::interrupt()
{
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
    }
    m_wake.notify_all();
}
