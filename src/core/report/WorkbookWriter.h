#pragma once

#include "core/report/ReportObserver.h"
#include "platform/odbc/Odbc.h"
#include "platform/spreadsheet/WorkbookStream.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace joken {

// Rows between two looks at the cancel flag and two progress reports.
inline constexpr int kBlockRows = 100;

// Where and how the workbook is written: the caption that names a new file,
// or the file to replace, and the sizes tests and bench/ change.
using WorkbookOptions = spreadsheet::WorkbookTarget;

// What writing a workbook came to. A workbook is complete or absent: `path`
// is set only when every row is in the file.
struct WorkbookResult
{
    enum class Failure {
        None,
        Cancelled, // the observer asked to stop
        Database, // reading the result failed (`error` says how; a lost connection among them)
        Workbook, // the file could not be written (a full disk, ...)
    };
    Failure failure = Failure::None;
    std::optional<Error> error; // Database and Workbook: what went wrong
    QString path;
    QStringList paths; // every file written, `path` first (CSV: one per sheet)
    qint64 rows = 0; // records written below the header (read, when it failed)
    int sheets = 0;
    // Characters that XML cannot hold and bytes that are no UTF-8 (CSV: only
    // those), written as U+FFFD.
    qint64 replacedCharacters = 0;
    bool csv = false; // CSV files were (to be) written, not a workbook
};

// A workbook written one result after the other, each on sheets of its
// own. The observer hears writingStarted() when it is made and
// writingEnded() when it is destroyed; every failure ends the whole
// workbook, which is then left out (complete or absent).
class WorkbookWriter
{
public:
    WorkbookWriter(const WorkbookOptions& options, ReportObserver& observer);
    ~WorkbookWriter(); // an unfinished workbook is dropped
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Copies the cursor onto the sheet(s) `name` (nothing: the options'
    // name, for the first). False when the workbook failed or was
    // cancelled (result() says how). Closes the cursor on every path.
    bool addSheet(odbc::Cursor& cursor, const std::optional<QString>& name = {});
    // A sheet of given values, one row per entry of `rows`.
    bool addSheet(const QString& name, const QStringList& columns, const QList<QList<values::Value>>& rows);
    // Rows written onto the last sheet group added.
    qint64 lastSheetRows() const { return m_lastRows; }
    // The workbook's name for the sheets added last ("名前" and its " (2)", ...).
    int sheets() const;
    // Completes the file (when nothing failed) and says how it all ended.
    WorkbookResult finish();
    // Drops the workbook: what ended it came from outside (a later query failed).
    void abandon();
    const WorkbookResult& result() const { return m_result; }

private:
    bool ok() const { return m_result.failure == WorkbookResult::Failure::None; }
    void fail(WorkbookResult::Failure failure, std::optional<Error> error);
    bool startGroup(const std::optional<QString>& name, const QStringList& columns);

    ReportObserver& m_observer;
    std::unique_ptr<spreadsheet::RowOutput> m_book; // the workbook, or CSV files
    WorkbookResult m_result;
    qint64 m_rows = 0; // all sheets
    qint64 m_lastRows = 0;
    qint64 m_replacedByReading = 0; // bytes that were no UTF-8 in cells read whole
    int m_sheets = 0;
    bool m_finished = false;
};

// Copies a cursor into a new workbook: the column names across row 1 of
// every sheet, every column formatted as text, the records below (Null as
// an empty cell that keeps the text format), on further sheets past a full
// one; then finishes the file. The observer hears writingStarted() first and
// writingEnded() last, on every path, and is asked whether to cancel
// between blocks of rows. The cursor is closed on every path.
WorkbookResult writeWorkbook(odbc::Cursor& cursor, const WorkbookOptions& options, ReportObserver& observer);

} // namespace joken
