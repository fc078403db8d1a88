#pragma once

#include "core/report/ReportObserver.h"
#include "platform/odbc/Odbc.h"
#include "platform/spreadsheet/WorkbookStream.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace joken {

// Rows between two looks at the cancel flag and two progress reports.
inline constexpr int kBlockRows = 100;

struct WorkbookOptions
{
    // Names the new file in the documents folder: "<caption> YYYYMMDD-HHMMSS.xlsx".
    QString caption;
    // Save to this file (replacing it once the new workbook is complete)
    // instead of a new file in the documents folder.
    QString outputPath;
    // Where new files go; empty: the documents folder, else the home folder.
    QString folder;
    // How many rows a sheet holds, its header row included (small in tests).
    int sheetRows = spreadsheet::kSheetRows;
    // zlib's level for the sheets (bench/ measures it).
    int compression = spreadsheet::kDefaultCompression;
    // Zip sizes above this take the 64-bit records (tests lower it).
    std::uint64_t zip64Limit = 0xFFFFFFFEULL;
};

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
WorkbookResult WriteWorkbook(odbc::Cursor& cursor, const WorkbookOptions& options, ReportObserver& observer);

} // namespace joken
