#pragma once

#include "Pause.h"

#include <condition_variable>
#include <mutex>

// Pause on the clock; interrupt() cuts it short for good.
class SleepPause : public Pause
{
public:
    void wait(int lWaitMilliseconds) override;
    void interrupt() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_interrupted = false;
};
