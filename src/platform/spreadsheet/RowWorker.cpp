/*
 * Passes rows to a RowSink on a separate thread, so that the caller can fill one batch while the
 * sink works on another. Cell records collect in a batch, which travels as a job through a bounded
 * queue; the worker runs jobs in order and returns emptied batches for reuse. Both sides share one
 * mutex and one condition variable. An error from the sink is kept and thrown on the caller's
 * thread by a later push or by the final wait.
 */
#include "platform/spreadsheet/RowWorker.h"

#include "platform/Error.h"
#include "platform/spreadsheet/CellRecords.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace joken::spreadsheet {
namespace {

// Rows go to the worker in batches of at most this many rows, or fewer
// when their texts are long, so that the queue holds a few MiB at most.
constexpr int kBatchRows = 1024;
constexpr std::size_t kBatchBytes = 512 * 1024;
// Batches waiting for the worker at most.
constexpr std::size_t kQueueBatches = 4;

} // namespace

// The thread and its queue of jobs.
class RowWorker::Queue
{
public:
    explicit Queue(RowSink& sink)
        : m_sink(sink)
    {
        // Started in the body, when the mutex, the queue and the flags that run() uses have all
        // been constructed.
        m_thread = std::thread([this] { run(); });
    }

    ~Queue() { stop(); }

    void group(const QString& name, const QStringList& names) { push({ Job::Group, name, names, {}, 0, 0 }); }
    void rows(std::string&& batch, int rows, int columns)
    {
        push({ Job::Rows, {}, {}, std::move(batch), rows, columns });
    }

    void finish()
    {
        push({ Job::Finish, {}, {}, {}, 0, 0 });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_finished || m_error; });
        if (m_error) {
            throw *m_error;
        }
    }

    // An empty batch to fill (one the worker is done with, if any).
    std::string takeBatch()
    {
        std::lock_guard lock(m_mutex);
        if (m_free.empty()) {
            return {};
        }
        std::string b = std::move(m_free.back());
        m_free.pop_back();
        return b;
    }

    void stop() noexcept
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    struct Job
    {
        enum Kind { Group, Rows, Finish };
        Kind kind;
        QString name;
        QStringList names;
        std::string batch; // cell records
        int rows;
        int columns;
    };

    void push(Job job)
    {
        std::unique_lock lock(m_mutex);
        // An error or a stop must end the wait too: the worker takes no further jobs then, and a
        // full queue would block the caller forever.
        m_changed.wait(lock, [this] { return m_jobs.size() < kQueueBatches || m_error || m_stopping; });
        if (m_error) {
            throw *m_error;
        }
        if (m_stopping) {
            throw Error(ErrorKind::Usage, QStringLiteral("出力はすでに止められています。"));
        }
        m_jobs.push_back(std::move(job));
        lock.unlock();
        m_changed.notify_all();
    }

    void process(Job& job)
    {
        switch (job.kind) {
        case Job::Group:
            m_sink.startGroup(job.name, job.names);
            break;
        case Job::Rows:
            m_sink.addRows(job.batch, job.rows, job.columns);
            break;
        case Job::Finish:
            m_sink.finish();
            break;
        }
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
                // Stopping goes before waiting jobs, which are dropped. A job already being
                // processed runs to its end first, so stop() may wait for the sink.
                if (m_stopping) {
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            m_changed.notify_all();
            std::optional<Error> error;
            try {
                process(job);
            } catch (const Error& e) {
                error = e;
            } catch (const std::bad_alloc&) {
                error = Error(ErrorKind::OutOfMemory, QStringLiteral("メモリが不足しています。"));
            }
            {
                std::lock_guard lock(m_mutex);
                if (error) {
                    // The error stays set, so every later push throws it again.
                    m_error = std::move(error);
                    m_jobs.clear();
                } else if (job.kind == Job::Finish) {
                    m_finished = true;
                }
                // A cleared string normally keeps its memory, which spares the next batch an
                // allocation. The limit keeps the store of spare batches small.
                if (job.kind == Job::Rows && m_free.size() < kQueueBatches) {
                    job.batch.clear();
                    m_free.push_back(std::move(job.batch));
                }
            }
            m_changed.notify_all();
            if (m_error || m_finished) {
                // Nothing more to do; wait to be stopped.
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping; });
                return;
            }
        }
    }

    RowSink& m_sink;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::vector<std::string> m_free;
    std::optional<Error> m_error;
    bool m_finished = false;
    bool m_stopping = false;
    std::thread m_thread;
};

RowWorker::RowWorker(RowSink& sink)
    : m_queue(std::make_unique<Queue>(sink))
{
}

RowWorker::~RowWorker() = default;

void RowWorker::startGroup(const QString& name, const QStringList& names)
{
    if (m_inRow) {
        throw Error(ErrorKind::Usage, QStringLiteral("行の途中です。"));
    }
    // Must come before the new width is set: the pending rows belong to the previous group and are
    // sent with its width.
    sendBatch();
    m_width = std::max<int>(1, static_cast<int>(names.size()));
    m_queue->group(name, names);
}

void RowWorker::beginRow()
{
    if (m_inRow) {
        throw Error(ErrorKind::Usage, QStringLiteral("行の途中です。"));
    }
    m_inRow = true;
    m_rowCells = 0;
    // Right after a batch was sent the string is small, so a spare one is fetched. In the middle
    // of a batch the capacity is already there and the collected rows stay.
    if (m_batch.capacity() < kBatchBytes) {
        m_batch = m_queue->takeBatch();
        m_batch.reserve(kBatchBytes + 4096);
    }
}

void RowWorker::notInRow()
{
    throw Error(ErrorKind::Usage, QStringLiteral("行が始まっていません。"));
}

void RowWorker::endRow()
{
    if (!m_inRow) {
        notInRow();
    }
    // The sink is told one column count for the whole batch, so short rows are filled up: three
    // cells in a group of five get two empty records.
    for (; m_rowCells < m_width; ++m_rowCells) {
        records::putEmpty(m_batch);
    }
    m_inRow = false;
    // Checked only at the end of a row, so a batch holds whole rows and may grow past the byte
    // limit by part of its last row.
    if (++m_batchRows >= kBatchRows || m_batch.size() >= kBatchBytes) {
        sendBatch();
    }
}

void RowWorker::sendBatch()
{
    if (m_batchRows == 0) {
        return;
    }
    const int rows = m_batchRows;
    // Reset before the push, which may throw; a later call then does not send the same rows again.
    m_batchRows = 0;
    m_queue->rows(std::move(m_batch), rows, m_width);
    // A moved-from string has no specified content or capacity; a new one makes beginRow fetch a
    // batch.
    m_batch = std::string();
}

void RowWorker::finish()
{
    if (m_inRow) {
        endRow();
    }
    sendBatch();
    m_queue->finish();
}

void RowWorker::stop() noexcept
{
    m_queue->stop();
}

} // namespace joken::spreadsheet
