/*
 * Copies query results, or rows given in memory, into one workbook or a set of CSV files and tells
 * an observer how far it has come. The constructor opens the output, the addSheet() calls fill it
 * in turn, and finish() completes it. The first failure or cancel is kept in m_result and drops
 * the file, after which later calls add nothing. FetchFailed and RowCells serve to sort failures
 * of the result from those of the file.
 */
#include "core/report/WorkbookWriter.h"

#include "platform/spreadsheet/CsvStream.h"

#include <exception>
#include <optional>
#include <string_view>

namespace joken {
namespace {

// Reading the result failed: kept apart from a failure of the file.
struct FetchFailed
{
    // Has no base class, so the handler for std::exception in addSheet() cannot take it for a file
    // error.
    Error error;
};

// A row's cells handed straight from the result to the file: texts as the
// driver's UTF-8 bytes where it has them (no conversion on the way), other
// values in their types. Notes whether a failure came from the file, so
// that it is told apart from one of the result.
class RowCells final : public odbc::CellReader
{
public:
    explicit RowCells(spreadsheet::RowOutput& book)
        : m_book(book)
    {
    }
    bool fileFailed() const { return m_fileFailed; }

    void utf8Cell(std::string_view text) override
    {
        try {
            m_book.utf8Cell(text);
        } catch (...) {
            // The exception travels back through the cursor's readRow(), where its type does not
            // show which side it came from; the flag does.
            m_fileFailed = true;
            throw;
        }
    }
    void valueCell(const odbc::FieldValue& value) override
    {
        try {
            m_book.cell(value);
        } catch (...) {
            m_fileFailed = true;
            throw;
        }
    }

private:
    spreadsheet::RowOutput& m_book;
    bool m_fileFailed = false;
};

// The derived type decides: an Error is kept whole, running out of memory gets its own kind, and
// the rest becomes Workbook with the text of what().
Error asError(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        return *error;
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return Error(ErrorKind::OutOfMemory, QStringLiteral("メモリが不足しています。"));
    }
    return Error(ErrorKind::Workbook,
        QStringLiteral("予期しないエラーが発生しました: %1").arg(QString::fromLocal8Bit(e.what())));
}

} // namespace

WorkbookWriter::WorkbookWriter(const WorkbookOptions& options, ReportObserver& observer)
    : m_observer(observer)
{
    // Comes before opening, so the observer hears a start and an end even when the file cannot be
    // made. That failure is not thrown but kept for addSheet() and finish() to report.
    m_observer.writingStarted();
    try {
        m_result.csv = options.format == spreadsheet::OutputFormat::Csv;
        if (m_result.csv) {
            m_book = std::make_unique<spreadsheet::CsvStream>(options);
        } else {
            m_book = std::make_unique<spreadsheet::WorkbookStream>(options);
        }
    } catch (const std::exception& e) {
        fail(WorkbookResult::Failure::Workbook, asError(e));
    }
}

WorkbookWriter::~WorkbookWriter()
{
    if (!m_finished) {
        abandon();
    }
    m_observer.writingEnded();
}

void WorkbookWriter::fail(WorkbookResult::Failure failure, std::optional<Error> error)
{
    if (!ok()) {
        return;
    }
    m_result.failure = failure;
    m_result.error = std::move(error);
    abandon();
}

void WorkbookWriter::abandon()
{
    if (m_book) {
        // The counts are taken before the book goes; a second call finds no book and leaves them
        // alone. failure is not touched: after a call from outside it may still be None, with an
        // empty path.
        m_result.rows = std::max(m_rows, m_book->rows());
        m_result.sheets = std::max(m_result.sheets, m_book->sheets());
        m_book.reset(); // removes the unfinished file
    }
    m_result.path.clear();
    m_result.paths.clear();
    m_finished = true;
}

int WorkbookWriter::sheets() const
{
    return m_book ? m_book->sheets() : m_result.sheets;
}

bool WorkbookWriter::startGroup(const std::optional<QString>& name, const QStringList& columns)
{
    if (name) {
        m_book->startSheet(*name, columns);
    } else {
        m_book->setColumns(columns);
    }
    ++m_sheets;
    m_observer.sheetStarted(m_book->sheets());
    return true;
}

bool WorkbookWriter::addSheet(odbc::Cursor& cursor, const std::optional<QString>& name)
{
    m_lastRows = 0;
    // m_book is tested too, because abandon() called from outside drops it without setting a
    // failure.
    if (!ok() || !m_book) {
        cursor.close();
        return false;
    }
    try {
        const int n = cursor.columnCount();
        QStringList names;
        for (int j = 0; j < n; ++j) {
            names << cursor.columnName(j);
        }
        startGroup(name, names);
        int sheets = m_book->sheets();

        RowCells cells(*m_book);
        // A reference to the count over the whole workbook, so blocks run on from one result to
        // the next: after a first result of 250 rows, the second first asks about cancelling and
        // reports at 300, after its 50th row.
        qint64& rows = m_rows;
        for (;;) {
            if (rows % kBlockRows == 0 && m_observer.cancelRequested()) {
                cursor.close();
                fail(WorkbookResult::Failure::Cancelled, std::nullopt);
                return false;
            }
            try {
                if (!cursor.next()) {
                    break;
                }
            } catch (const std::exception& e) {
                throw FetchFailed { asError(e) };
            }
            m_book->beginRow();
            try {
                cursor.readRow(cells);
            } catch (const std::exception& e) {
                if (cells.fileFailed()) {
                    throw;
                }
                throw FetchFailed { asError(e) };
            }
            m_book->endRow();
            ++rows;
            ++m_lastRows;
            if (m_book->sheets() != sheets) {
                sheets = m_book->sheets();
                m_observer.sheetStarted(sheets);
            }
            if (rows % kBlockRows == 0) {
                m_observer.rowsWritten(rows);
            }
        }
        m_replacedByReading += cursor.replacedBytes();
        cursor.close();
        // Reports the last part block: 250 rows are told as 100, 200 and 250, while 200 rows end
        // with the report the loop made.
        if (rows % kBlockRows != 0) {
            m_observer.rowsWritten(rows);
        }
        return true;
    } catch (const FetchFailed& f) {
        cursor.close();
        fail(WorkbookResult::Failure::Database, f.error);
    } catch (const std::exception& e) {
        cursor.close();
        fail(WorkbookResult::Failure::Workbook, asError(e));
    }
    return false;
}

bool WorkbookWriter::addSheet(const QString& name, const QStringList& columns, const QList<QList<values::Value>>& rows)
{
    if (!ok() || !m_book) {
        return false;
    }
    try {
        // These rows are not added to m_rows, and the observer is not asked about cancelling here;
        // a stop is noticed in finish() at the latest.
        startGroup(name, columns);
        for (const QList<values::Value>& row : rows) {
            m_book->addRow(row.constData(), static_cast<int>(row.size()));
        }
        return true;
    } catch (const std::exception& e) {
        fail(WorkbookResult::Failure::Workbook, asError(e));
    }
    return false;
}

WorkbookResult WorkbookWriter::finish()
{
    if (ok() && m_book && !m_finished) {
        try {
            m_result.rows = m_rows;
            // A stop that comes before the workbook has its name still drops it.
            m_result.paths = m_book->finishAll([this] { return !m_observer.cancelRequested(); });
            // An empty list means the callback stopped it; value(0) then gives an empty string,
            // which the check below turns into Cancelled.
            m_result.path = m_result.paths.value(0);
            m_result.sheets = m_book->sheets();
            m_result.replacedCharacters = m_book->replacedCharacters() + m_replacedByReading;
            m_finished = true;
            if (m_result.path.isEmpty()) {
                m_result.failure = WorkbookResult::Failure::Cancelled;
                abandon();
            }
        } catch (const std::exception& e) {
            fail(WorkbookResult::Failure::Workbook, asError(e));
        }
    }
    if (!ok()) {
        abandon();
    }
    return m_result;
}

WorkbookResult writeWorkbook(odbc::Cursor& cursor, const WorkbookOptions& options, ReportObserver& observer)
{
    WorkbookWriter writer(options, observer);
    // The return value is not needed, since finish() returns the failure kept in the writer. The
    // result is made before the writer is destroyed, so writingEnded() comes last.
    writer.addSheet(cursor);
    cursor.close();
    return writer.finish();
}

} // namespace joken
