/*
 * A watcher thread sleeps on a condition variable until the end time or until the destructor sets
 * m_ended; the callback runs only in the first case.
 */
#include "platform/odbc/Deadline.h"

namespace joken::odbc::detail {

Deadline::Deadline(int seconds, std::function<void()> onExpiry)
    : m_seconds(seconds > 0 ? seconds : 0)
    , m_end(std::chrono::steady_clock::now() + std::chrono::seconds(m_seconds))
    , m_onExpiry(std::move(onExpiry))
{
    if (m_seconds > 0) {
        m_watcher = std::thread([this] { watch(); });
    }
}

Deadline::~Deadline()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_ended = true;
    }
    m_wake.notify_all();
    if (m_watcher.joinable()) {
        m_watcher.join();
    }
}

bool Deadline::passed() const
{
    return m_seconds > 0 && std::chrono::steady_clock::now() >= m_end;
}

void Deadline::watch()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_wake.wait_until(lock, m_end, [this] { return m_ended; })) {
        return;
    }
    // Unlocked before the callback, so the destructor can set m_ended meanwhile; it then waits in
    // join().
    lock.unlock();
    m_onExpiry();
}

} // namespace joken::odbc::detail
