#pragma once

// Rows handed from the caller's thread to a writer that runs on a thread of
// its own, so that the caller only fetches the values while the writer
// formats and writes them; on one core the two take turns. The rows go as
// cell records (CellRecords.h) in batches through a small bounded queue,
// so that memory stays flat at any size.
//
// The first failure of the writer is kept and thrown (joken::Error) to the
// caller at its next call, finish() at the latest; the rest is then dropped.

#include "platform/spreadsheet/CellRecords.h"
#include "platform/values/Value.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <string_view>

namespace joken::spreadsheet {

// The writing side. Its calls come from the worker's thread, one at a time.
class RowSink
{
public:
    virtual ~RowSink() = default;
    // A new group of rows under this header row (a sheet, a file).
    virtual void startGroup(const QString& name, const QStringList& names) = 0;
    // `rows` rows of `columns` cell records each, one row after the other.
    virtual void addRows(const std::string& batch, int rows, int columns) = 0;
    // Everything is given: the rest is written.
    virtual void finish() = 0;
};

class RowWorker
{
public:
    // Starts the thread. `sink` outlives this object.
    explicit RowWorker(RowSink& sink);
    ~RowWorker(); // stops the thread; what was not finished is dropped
    RowWorker(const RowWorker&) = delete;
    RowWorker& operator=(const RowWorker&) = delete;

    // The rows after this go to a new group with this header; a row has as
    // many cells as the header has names (at least one).
    void startGroup(const QString& name, const QStringList& names);
    // One row: beginRow(), a cell call per column, endRow(). Cells past the
    // row's width are left out, the ones not given are Empty records.
    void beginRow();
    // (Inline: called for every cell of a report.)
    void cell(const values::Value& value)
    {
        if (takesCell()) {
            records::putValue(m_batch, value);
        }
    }
    void utf8Cell(std::string_view text)
    {
        if (takesCell()) {
            records::putUtf8Text(m_batch, text);
        }
    }
    void endRow();
    bool inRow() const { return m_inRow; }
    // Sends the rows still here and waits until the sink has finished.
    void finish();
    // Stops the thread now (a failure, a cancel): the sink gets no more calls.
    void stop() noexcept;

private:
    class Queue;

    bool takesCell()
    {
        if (!m_inRow) {
            notInRow();
        }
        return m_rowCells++ < m_width;
    }
    [[noreturn]] static void notInRow();
    void sendBatch();

    std::unique_ptr<Queue> m_queue;
    std::string m_batch; // rows waiting to go, as cell records
    int m_batchRows = 0;
    int m_width = 1;
    int m_rowCells = 0;
    bool m_inRow = false;
};

// The worker of a stream that may have none (finished, failed); without one
// `noWorker` throws. (Inline: called for every cell.)
inline RowWorker& requireWorker(const std::unique_ptr<RowWorker>& worker, void (*noWorker)())
{
    if (!worker) {
        noWorker();
    }
    return *worker;
}

// Whether the stream's worker has a row open.
inline bool rowOpen(const std::unique_ptr<RowWorker>& worker)
{
    return worker && worker->inRow();
}

} // namespace joken::spreadsheet
