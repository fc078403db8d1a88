#pragma once

// A limit on a wait in the driver: when its time is up, a thread of its own
// calls the given function once (a cancel). The driver's own timeouts are
// not enough for that: some cover only part of the wait (MariaDB's login
// timeout only the TCP connect), and some do not end every query (MariaDB's
// query timeout lets SLEEP() run on).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace joken::odbc::detail {

class Deadline
{
public:
    // Nothing happens when `seconds` is 0 or less: no limit.
    Deadline(int seconds, std::function<void()> onExpiry);
    ~Deadline(); // ends the wait; a running onExpiry finishes first
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    int seconds() const { return m_seconds; }
    // The time is up (whether or not onExpiry has run yet).
    bool passed() const;

private:
    void watch();

    int m_seconds = 0;
    std::chrono::steady_clock::time_point m_end;
    std::function<void()> m_onExpiry;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_ended = false;
    std::thread m_watcher;
};

} // namespace joken::odbc::detail
