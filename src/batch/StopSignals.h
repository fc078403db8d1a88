#pragma once

// SIGINT and SIGTERM while joken-batch runs a report. The handler records
// the first signal and wakes a watcher thread through a pipe (both safe in
// a signal handler; nothing else is done there). The watcher does the work
// on its own thread: it cancels the query the run waits for and gives up a
// connect in progress, so that a run ends within a second of the signal
// whatever it waits for.

#include <functional>
#include <thread>

namespace joken::batch {

// Installs the handlers (once): from then on a SIGINT or SIGTERM is
// recorded instead of ending the process. Also ignores SIGXFSZ.
void catchStopSignals();

// The first SIGINT or SIGTERM received; 0: none.
int stopSignal() noexcept;

// While it lives, a stop signal (or one received before) calls `onStop` on
// the watcher's thread, at once and again every 100 ms until it is
// destroyed: a cancel that comes before the query waits reaches nothing,
// the next one reaches the query. One at a time; after catchStopSignals().
class StopWatcher
{
public:
    explicit StopWatcher(std::function<void()> onStop);
    ~StopWatcher();
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;

private:
    void watch();

    std::function<void()> m_onStop;
    std::thread m_thread;
};

} // namespace joken::batch
