#include "batch/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace joken::batch {
namespace {

// What the handler may touch; process-wide because signals are. The pipe
// stays open to the end of the process: a handler may write to it at any
// time.
std::atomic<int> g_stopSignal { 0 };
std::atomic<int> g_wakeWrite { -1 };
std::atomic<int> g_wakeRead { -1 };
static_assert(std::atomic<int>::is_always_lock_free);

constexpr char kSignalled = 's';
constexpr char kQuit = 'q';

extern "C" void onStopSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, signal);
    const int fd = g_wakeWrite.load();
    if (fd >= 0) {
        // A full pipe already holds a wake-up: losing this one is harmless.
        (void)!::write(fd, &kSignalled, 1);
    }
    errno = savedErrno;
}

} // namespace

void catchStopSignals()
{
    if (g_wakeRead.load() < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wakeRead = fds[0];
            g_wakeWrite = fds[1];
        }
    }
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file-size limit (ulimit -f) then fails the write (EFBIG), which the
    // writer reports and cleans up after, instead of killing the process
    // with the unfinished file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() noexcept
{
    return g_stopSignal.load();
}

StopWatcher::StopWatcher(std::function<void()> onStop)
    : m_onStop(std::move(onStop))
{
    if (g_wakeRead.load() >= 0) {
        m_thread = std::thread([this] { watch(); });
    }
}

StopWatcher::~StopWatcher()
{
    if (m_thread.joinable()) {
        (void)!::write(g_wakeWrite.load(), &kQuit, 1);
        m_thread.join();
    }
}

void StopWatcher::watch()
{
    bool stopping = stopSignal() != 0;
    for (;;) {
        if (stopping) {
            m_onStop();
        }
        pollfd wake { g_wakeRead.load(), POLLIN, 0 };
        const int ready = ::poll(&wake, 1, stopping ? 100 : -1);
        if (ready <= 0) {
            continue; // the time to ask again, or a signal that broke the wait
        }
        char bytes[64];
        const ssize_t n = ::read(wake.fd, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == kQuit) {
                return;
            }
            stopping = true;
        }
    }
}

} // namespace joken::batch
