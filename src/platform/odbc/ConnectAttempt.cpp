#include "platform/odbc/ConnectAttempt.h"

#include "platform/odbc/Diagnostics.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace joken::odbc::detail {
namespace {

// Process-wide because the threads are: an attempt given up outlives its
// connection, and only the program's last step asks about it (a program
// ending while one is in the driver ends with _exit, so that no exit
// handler runs under that thread's feet).
std::atomic<int> g_threadsRunning { 0 };

// What the waiting side and the connecting thread share.
struct Attempt
{
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    bool abandoned = false;
    std::exception_ptr failure;
};

Error ownError(const QString& what, const QString& sqlState, const QString& record)
{
    QList<Diagnostic> records { Diagnostic { sqlState, 0, record } };
    return Error(ErrorKind::Database, what + QLatin1Char('\n') + diagnosticText(records), {}, records);
}

} // namespace

int connectThreadsRunning() noexcept
{
    return g_threadsRunning.load();
}

void connectWithin(const std::shared_ptr<Session>& session, const Login& login, const SessionOptions& options,
    int seconds, std::stop_token abandon)
{
    const auto abandonedError = [&] {
        return ownError(
            QStringLiteral("データソース「%1」への接続をキャンセルしました。").arg(login.dataSource),
            QStringLiteral("HY008"), QStringLiteral("接続をキャンセルしました。"));
    };
    if (abandon.stop_requested()) {
        throw abandonedError();
    }
    // Nothing can end the wait early: the driver connects on this thread.
    if (seconds <= 0 && !abandon.stop_possible()) {
        session->connect(login.dataSource, login.user, login.password, options);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto attempt = std::make_shared<Attempt>();
    ++g_threadsRunning;
    std::thread worker;
    try {
        worker = std::thread([session = session, attempt, login = login, options]() mutable {
            std::exception_ptr failure;
            try {
                session->connect(login.dataSource, login.user, login.password, options);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(attempt->lock);
                attempt->finished = true;
                attempt->failure = failure;
            }
            attempt->changed.notify_all();
            // The last owner of a session that was given up: it disconnects
            // here. Nothing is left to free once the count is down.
            session.reset();
            attempt.reset();
            login = {};
            --g_threadsRunning;
        });
    } catch (...) {
        --g_threadsRunning;
        throw;
    }

    bool finished = false;
    bool abandoned = false;
    {
        // Registered before the lock is taken: it runs at once, on this
        // thread, when stop was requested meanwhile.
        const std::stop_callback onAbandon(abandon, [&attempt] {
            {
                const std::lock_guard<std::mutex> lock(attempt->lock);
                attempt->abandoned = true;
            }
            attempt->changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(attempt->lock);
        const auto over = [&] { return attempt->finished || attempt->abandoned; };
        if (seconds > 0) {
            attempt->changed.wait_until(lock, end, over);
        } else {
            attempt->changed.wait(lock, over);
        }
        finished = attempt->finished;
        abandoned = attempt->abandoned;
    }
    if (finished) {
        worker.join();
        if (attempt->failure) {
            std::rethrow_exception(attempt->failure);
        }
        return;
    }
    worker.detach();
    if (abandoned) {
        throw abandonedError();
    }
    throw ownError(QStringLiteral("データソース「%1」に接続できませんでした。TIMEOUT の %2 秒が過ぎても"
                                  "応答がありません。")
                       .arg(login.dataSource)
                       .arg(seconds),
        QStringLiteral("HYT01"),
        QStringLiteral("接続の待ち時間 (TIMEOUT) の %1 秒が過ぎました。").arg(seconds));
}

} // namespace joken::odbc::detail
