#pragma once

// How a publishing run keeps each status on screen: it waits after showing it.
class Pause
{
public:
    virtual ~Pause() = default;
    // Blocks the calling thread for about the given time.
    virtual void wait(int lWaitMilliseconds) = 0;
    // Ends a wait in progress and makes later waits return at once (the run is being
    // abandoned). May be called from any thread.
    virtual void interrupt() {}
};
