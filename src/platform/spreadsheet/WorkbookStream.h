#pragma once

// A new .xlsx workbook written as its rows arrive: one header row, every
// column text-formatted ("@"), the rows below, continued on further sheets
// with the same header row when one sheet is full. Memory stays flat at any
// size: the sheet XML goes in blocks through a small bounded queue to a
// compressor thread that deflates it straight into the zip file.
//
// Complete or absent: the file is written under a hidden temporary name in
// the destination folder and gets its own name only in finish(), after every
// byte was written and synced. A workbook that is not finished (an error, a
// cancel, the object destroyed) leaves no file behind.
//
// Values follow the workbook rules (CellContent.h): numbers stay numbers
// while every digit fits in 15 significant digits, everything else is exact
// text; dates YYYY/MM/DD, timestamps YYYY/MM/DD HH:MM:SS with their fraction;
// binary as hex; the empty text (and Null) an empty cell that keeps the text
// style. Characters that XML 1.0 cannot hold become U+FFFD and are counted.
//
// Every failure throws joken::Error (kind Workbook, or OutOfMemory).

#include "platform/Error.h"
#include "platform/spreadsheet/Value.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace joken::spreadsheet {

inline constexpr int kSheetRows = 1'048'576;
inline constexpr int kSheetColumns = 16'384;
// The most characters (UTF-16 units) a cell holds.
inline constexpr qsizetype kCellTextLimit = 32'767;
// zlib's level for the sheets, measured with bench/ (level 2: 8 % smaller
// files for a few percent more CPU; level 1 kept for the one-core case).
inline constexpr int kDefaultCompression = 1;

struct WorkbookTarget
{
    // Names a new file: "<caption> YYYYMMDD-HHMMSS.xlsx" (or " (2)", ... when taken).
    QString caption;
    // Where new files go; empty: the documents folder, else the home folder.
    QString folder;
    // Save to this file instead; an existing file (or link) there is
    // replaced once the new workbook is complete.
    QString outputPath;
    // How many rows a sheet holds, its header row included (small in tests).
    int sheetRows = kSheetRows;
    // The first sheet's name; the next ones add " (2)", " (3)", ...
    QString sheetName = QStringLiteral("Sheet1");
    int compression = kDefaultCompression;
    // false: compress on the calling thread (for measurements).
    bool compressorThread = true;
    // Zip sizes and offsets above this take the 64-bit records (tests lower it).
    std::uint64_t zip64Limit = 0xFFFFFFFEULL;
};

class WorkbookStream
{
public:
    // Creates the temporary file in the destination folder. Throws when the
    // folder takes no file.
    explicit WorkbookStream(WorkbookTarget target);
    // A workbook not finished is dropped and its temporary file removed.
    ~WorkbookStream();
    WorkbookStream(const WorkbookStream&) = delete;
    WorkbookStream& operator=(const WorkbookStream&) = delete;

    // The header row; starts the first sheet. Once, before any row.
    void setColumns(const QStringList& names);
    // One row below the last; `values` holds one value per column (Empty:
    // no cell). Past a full sheet the row starts the next sheet.
    void addRow(const Value* values, int count);

    // Completes the file, syncs it and moves it to its name. Returns the
    // path. On failure the temporary file is removed and Error thrown.
    QString finish();
    // Drops the workbook now: stops the compressor, removes the temporary file.
    void abandon() noexcept;

    qint64 rows() const { return m_rows; } // rows below the header rows, all sheets
    int sheets() const { return m_sheetCount; }
    // Characters that XML cannot hold, written as U+FFFD.
    qint64 replacedCharacters() const { return m_replaced; }
    // The temporary file while the workbook is being written.
    QString temporaryPath() const { return m_scratch; }
    // The folder the workbook goes to.
    QString folder() const { return m_folder; }

private:
    class Compressor;

    void beginSheet();
    void endSheet();
    void writeHeaderRow();
    void beginRow();
    void cell(int column, const Value& value);
    void cellNumber(int column, double value);
    void cellInteger(int column, std::int64_t value);
    void cellText(int column, QStringView text);
    void cellAscii(int column, const char* text, std::size_t size);
    void cellEmpty(int column);
    void cellRef(int column);
    void appendEscaped(QStringView text);
    void flushBlock(bool force = false);
    void writePart(const char* name, const std::string& xml);

    WorkbookTarget m_target;
    QString m_folder;
    QString m_scratch;
    int m_fd = -1;
    std::unique_ptr<Compressor> m_compressor;
    bool m_finished = false;

    QStringList m_names;
    std::vector<std::string> m_columnLetters;
    std::string m_block; // XML waiting to go to the compressor
    int m_sheetCount = 0;
    int m_sheetRow = 0; // the last row written on the present sheet
    bool m_sheetOpen = false;
    qint64 m_rows = 0;
    qint64 m_replaced = 0;
    char m_rowNumber[16] {};
    std::size_t m_rowNumberSize = 0;
};

// "A", "B", ..., "Z", "AA", ... for a 1-based column.
QString columnName(int column);

} // namespace joken::spreadsheet
