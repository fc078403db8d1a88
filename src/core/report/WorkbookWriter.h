#pragma once

#include "core/report/ReportObserver.h"
#include "platform/odbc/Odbc.h"
#include "platform/spreadsheet/Spreadsheet.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace joken {

// Where the row copier's next block starts.
struct CellPosition
{
    std::int32_t Row = 0; // 1-based sheet row of the block's top-left cell
    std::int32_t Column = 0; // 1-based sheet column of the block's top-left cell
    QString Address; // the same cell in A1 notation
};

// Records travel to the sheet in blocks of this many rows.
inline constexpr int kBlockRows = 100;

struct WorkbookOptions
{
    // Names the new file in the documents folder: "<caption> YYYYMMDD-HHMMSS.xlsx".
    QString caption;
    // Save to this file (replacing it) instead of a new file in the documents folder.
    QString outputPath;
    // Where new files go; empty: the documents folder, else the home folder.
    QString folder;
    // How many rows the sheet holds (a small sheet for tests).
    int sheetRows = spreadsheet::kSheetRows;
};

// What writing a workbook came to.
struct WorkbookResult
{
    // The finished file; empty when none was saved. A workbook is finished
    // and saved with what was written before an error, too.
    QString path;
    qint64 rows = 0; // records written below the header
    // What went wrong, in the order it happened (the writer goes on to
    // finish the workbook after an error in the rows). Empty: every record
    // is in the workbook.
    QStringList errors;
};

// Copies a cursor into a new workbook: the column names across row 1,
// every used column formatted as text, the records below in blocks of 100
// rows, then finishes the file. The observer hears writingStarted() first
// and writingEnded() last, on every path.
WorkbookResult WriteWorkbook(odbc::Cursor& cursor, const WorkbookOptions& options, ReportObserver& observer);

// What copying the records came to: how many were written, and the error
// that stopped the copy (empty when every record was copied).
struct RowCopy
{
    qint64 rows = 0;
    QString error;
};

// Copies the records from the cursor's next one to its end into the sheet
// in blocks of 100 rows from `position` down, adding 100 to position.Row
// after each block, and closes the cursor. Null values become the empty text
// (an empty cell that keeps the column's text format). The last block is 100
// rows high like the others; its rows below the last record hold nothing, so
// the file has no cells there and the sheet ends at the last record. An
// error ends the copy at once and leaves the cursor open. A sheet too short
// for the result keeps the rows that fit, and the error tells how many rows
// were left out. `rowsWritten` hears the number of records written so far
// after each block.
RowCopy WriteRecordRows(odbc::Cursor& cursor, spreadsheet::Worksheet& sheet, CellPosition& position,
    const std::function<void(qint64)>& rowsWritten = {});

} // namespace joken
