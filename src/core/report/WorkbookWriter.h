#pragma once

#include "core/report/ReportObserver.h"
#include "platform/odbc/Odbc.h"
#include "platform/spreadsheet/WorkbookStream.h"

#include <QString>
#include <QStringList>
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
    qint64 rows = 0; // records written below the header (read, when it failed)
    int sheets = 0;
    // Characters that XML cannot hold, written as U+FFFD.
    qint64 replacedCharacters = 0;
};

// Copies a cursor into a new workbook: the column names across row 1 of
// every sheet, every column formatted as text, the records below (Null as
// an empty cell that keeps the text format), on further sheets past a full
// one; then finishes the file. The observer hears writingStarted() first and
// writingEnded() last, on every path, and is asked whether to cancel
// between blocks of rows. The cursor is closed on every path.
WorkbookResult writeWorkbook(odbc::Cursor& cursor, const WorkbookOptions& options, ReportObserver& observer);

} // namespace joken
