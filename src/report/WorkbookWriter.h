#pragma once

#include "platform/odbc/Odbc.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "report/ReportHost.h"

#include <QString>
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
    // Save to this file (replacing it) instead of a new file in the documents folder.
    QString outputPath;
    // Open the finished workbook with the desktop's spreadsheet program.
    bool open = true;
    // How many rows the sheet holds (a small sheet for tests).
    int sheetRows = spreadsheet::kSheetRows;
};

// Copies an open recordset into a new workbook and shows it: the field names
// across row 1, every used column formatted as text, the records below in
// blocks of 100 rows. Every error is shown inside ("エラー" box); blocks
// written before an error stay, and the workbook is still finished and shown.
void WriteWorkbook(odbc::Recordset& recordset, ReportHost& host);

// The same with options (the batch front end). Returns the finished file's
// path, or the empty text when no workbook was saved.
QString WriteWorkbook(odbc::Recordset& recordset, ReportHost& host, const WorkbookOptions& options);

// Copies the records from the recordset's current one to its end into the
// sheet in blocks of 100 rows from `position` down, adding 100 to
// position.Row after each block, and closes the recordset. Null values become
// the empty text (an empty cell that keeps the column's text format). The last
// block is 100 rows high like the others; its rows below the last record hold
// nothing, so the file has no cells there and the sheet ends at the last record.
// Errors are shown inside; then the copier ends at once and leaves the
// recordset open. A sheet too short for the result keeps the rows that fit,
// and the box tells how many rows were left out.
// `rowsWritten` hears the number of records written so far after each block.
void WriteRecordRows(odbc::Recordset& recordset, spreadsheet::Worksheet& sheet, CellPosition& position,
    const std::function<void(qint64)>& rowsWritten = {});

} // namespace joken
