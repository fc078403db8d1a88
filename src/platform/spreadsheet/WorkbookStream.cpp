#include "platform/spreadsheet/WorkbookStream.h"

#include "platform/spreadsheet/CellRecords.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/spreadsheet/SheetWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace joken::spreadsheet {
namespace {

// Rows go to the worker in batches of at most this many rows, or fewer
// when their texts are long, so that the queue holds a few MiB at most.
constexpr int kBatchRows = 1024;
constexpr std::size_t kBatchBytes = 512 * 1024;
// Batches waiting for the worker at most.
constexpr std::size_t kQueueBatches = 4;

QString number(qint64 n)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(n);
}

} // namespace

// --- Worker ----------------------------------------------------------------------

// Runs the sheet side (XML and deflate) on a thread of its own, so that the
// caller's thread only fetches and converts the values; on one core the two
// take turns. Jobs go through a small bounded queue. The first failure is
// kept and thrown to the caller at its next call; the rest is then dropped.
class WorkbookStream::Worker
{
public:
    Worker(int fd, const QString& fileName, const WorkbookTarget& target)
        : m_sheet(fd, fileName, target)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Worker() { stop(); }

    void columns(const QString& sheetName, const QStringList& names)
    {
        push({ Job::Columns, sheetName, names, {}, 0, 0 });
    }
    void rows(std::string&& batch, int rows, int columns)
    {
        push({ Job::Rows, {}, {}, std::move(batch), rows, columns });
    }

    // Writes the rest of the workbook and waits for every byte to be written.
    void finish()
    {
        push({ Job::Finish, {}, {}, {}, 0, 0 });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_finished || m_error; });
        if (m_error) {
            throw *m_error;
        }
    }

    // Once finish() returned.
    qint64 replacedCharacters() const { return m_sheet.replacedCharacters(); }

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
        enum Kind { Columns, Rows, Finish };
        Kind kind;
        QString sheetName;
        QStringList names;
        std::string batch; // cell records
        int rows;
        int columns;
    };

    void push(Job job)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_jobs.size() < kQueueBatches || m_error || m_stopping; });
        if (m_error) {
            throw *m_error;
        }
        m_jobs.push_back(std::move(job));
        lock.unlock();
        m_changed.notify_all();
    }

    void process(Job& job)
    {
        switch (job.kind) {
        case Job::Columns:
            m_sheet.startGroup(job.sheetName, job.names);
            break;
        case Job::Rows:
            m_sheet.addRows(job.batch, job.rows, job.columns);
            break;
        case Job::Finish:
            m_sheet.finish();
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
                if (m_stopping) {
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            m_changed.notify_all();
            try {
                process(job);
            } catch (const Error& e) {
                std::lock_guard lock(m_mutex);
                m_error = e;
                m_jobs.clear();
            } catch (const std::bad_alloc&) {
                std::lock_guard lock(m_mutex);
                m_error = Error(ErrorKind::OutOfMemory, QStringLiteral("メモリが不足しています。"));
                m_jobs.clear();
            }
            {
                std::lock_guard lock(m_mutex);
                if (job.kind == Job::Finish && !m_error) {
                    m_finished = true;
                }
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

    SheetWriter m_sheet;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::vector<std::string> m_free;
    std::optional<Error> m_error;
    bool m_finished = false;
    bool m_stopping = false;
    std::thread m_thread;
};

// --- WorkbookStream --------------------------------------------------------------

WorkbookStream::WorkbookStream(WorkbookTarget target)
    : m_target(std::move(target))
{
    m_target.sheetRows = std::clamp(m_target.sheetRows, 2, kSheetRows);
    if (!m_target.outputPath.isEmpty()) {
        const OutputName out = resolveOutputName(m_target.outputPath);
        m_folder = out.folder;
        m_outputPath = out.path;
    } else {
        m_folder = !m_target.folder.isEmpty() ? m_target.folder : defaultOutputFolder();
        m_target.caption = outputBaseName(m_target.caption, QDateTime::currentDateTime());
    }
    // What a killed run left here goes first.
    removeAbandonedScratchFiles(m_folder);
    const ScratchFile scratch = createScratchFile(m_folder);
    m_scratch = scratch.path;
    m_fd = scratch.fd;
    try {
        m_worker = std::make_unique<Worker>(m_fd, m_scratch, m_target);
    } catch (...) {
        abandon();
        throw;
    }
}

WorkbookStream::~WorkbookStream()
{
    if (!m_finished) {
        abandon();
    }
}

void WorkbookStream::abandon() noexcept
{
    if (m_worker) {
        m_worker->stop();
        m_worker.reset();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_scratch.isEmpty() && !m_finished) {
        ::unlink(QFile::encodeName(m_scratch).constData());
    }
    m_finished = true;
}

void WorkbookStream::setColumns(const QStringList& names)
{
    if (m_sheetCount > 0 || m_finished) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックの見出しはすでに書き込まれています。"));
    }
    beginGroup(m_target.sheetName, names);
}

void WorkbookStream::startSheet(const QString& name, const QStringList& names)
{
    if (m_finished || m_inRow) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックは書き込める状態ではありません。"));
    }
    sendBatch();
    beginGroup(name, names);
}

void WorkbookStream::beginGroup(const QString& name, const QStringList& names)
{
    if (names.size() > kSheetColumns) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("列が多すぎます (%1 列)。1 つのワークシートに入るのは %2 列までです。")
                .arg(number(names.size()), number(kSheetColumns)));
    }
    m_width = std::max<int>(1, static_cast<int>(names.size()));
    m_headerRows = names.isEmpty() ? 0 : 1;
    ++m_sheetCount;
    m_sheetRow = m_headerRows;
    m_worker->columns(name, names);
}

void WorkbookStream::beginRow()
{
    if (m_finished || m_sheetCount == 0 || m_inRow) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックは書き込める状態ではありません。"));
    }
    // The same count as the sheet side keeps, for sheets() as the rows go.
    if (m_sheetRow >= m_target.sheetRows) {
        ++m_sheetCount;
        m_sheetRow = m_headerRows;
    }
    ++m_sheetRow;
    ++m_rows;
    m_inRow = true;
    m_rowCells = 0;
    if (m_batch.capacity() < kBatchBytes) {
        m_batch = m_worker->takeBatch();
        m_batch.reserve(kBatchBytes + 4096);
    }
}

bool WorkbookStream::takesCell()
{
    if (!m_inRow) {
        throw Error(ErrorKind::Usage, QStringLiteral("行が始まっていません。"));
    }
    return m_rowCells++ < m_width;
}

void WorkbookStream::cell(const values::Value& value)
{
    if (takesCell()) {
        records::putValue(m_batch, value);
    }
}

void WorkbookStream::utf8Cell(std::string_view text)
{
    if (takesCell()) {
        records::putUtf8Text(m_batch, text);
    }
}

void WorkbookStream::endRow()
{
    if (!m_inRow) {
        throw Error(ErrorKind::Usage, QStringLiteral("行が始まっていません。"));
    }
    for (; m_rowCells < m_width; ++m_rowCells) {
        records::putEmpty(m_batch);
    }
    m_inRow = false;
    if (++m_batchRows >= kBatchRows || m_batch.size() >= kBatchBytes) {
        sendBatch();
    }
}

void WorkbookStream::sendBatch()
{
    if (m_batchRows == 0) {
        return;
    }
    const int rows = m_batchRows;
    m_batchRows = 0;
    m_worker->rows(std::move(m_batch), rows, m_width);
    m_batch = std::string();
}

QString WorkbookStream::finish(const std::function<bool()>& stillWanted)
{
    if (m_finished) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックはすでに閉じられています。"));
    }
    try {
        if (m_sheetCount == 0) {
            setColumns({});
        }
        if (m_inRow) {
            endRow();
        }
        sendBatch();
        m_worker->finish();
        m_replaced = m_worker->replacedCharacters();
        m_worker->stop();
        m_worker.reset();

        // On the disk before it gets its name.
        if (::fsync(m_fd) != 0) {
            throw Error(ErrorKind::Workbook, writeFailure(m_scratch, errno));
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            throw Error(ErrorKind::Workbook, writeFailure(m_scratch, errno));
        }
        // The last moment to drop it: after the rename the workbook is there.
        if (stillWanted && !stillWanted()) {
            abandon();
            return {};
        }
        QString path;
        if (!m_outputPath.isEmpty()) {
            // rename() replaces the name itself: a link there is replaced, never followed.
            path = m_outputPath;
            moveOver(m_scratch, path);
        } else {
            path = moveToFreeName(m_scratch, m_folder, m_target.caption);
        }
        m_finished = true;
        // The new name on the disk too (a crash now still leaves the workbook).
        syncFolder(m_folder);
        return path;
    } catch (...) {
        abandon();
        throw;
    }
}

} // namespace joken::spreadsheet
