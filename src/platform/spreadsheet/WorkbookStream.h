#pragma once

// A new .xlsx workbook written as its rows arrive: one header row, every
// column text-formatted ("@"), the rows below, continued on further sheets
// with the same header row when one sheet is full. Memory stays flat at any
// size: the rows go through a RowWorker to the sheet side, which writes them
// as sheet XML on a thread of its own and deflates it straight into the zip
// file, so that the caller's thread only fetches and converts the values.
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
#include "platform/spreadsheet/CsvEncoding.h"
#include "platform/spreadsheet/RowOutput.h"
#include "platform/spreadsheet/RowWorker.h"
#include "platform/values/Value.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace joken::spreadsheet {

class SheetWriter;
class TemplateBook;

inline constexpr int kSheetRows = 1'048'576;
inline constexpr int kSheetColumns = 16'384;
// The most characters (UTF-16 units) a cell holds.
inline constexpr qsizetype kCellTextLimit = 32'767;
// zlib's level for the sheets, measured with bench/ (level 2: 8 % smaller
// files for a few percent more CPU; level 1 kept for the one-core case).
inline constexpr int kDefaultCompression = 1;

// How a sheet looks. Plain: every column at the default width, the header
// as any row. Table: the header bold on a light fill and frozen, a filter
// over the written range, widths fitted to the first rows, dates and
// timestamps as date cells, the header printed on every page.
enum class SheetStyle { Plain, Table };

struct WorkbookTarget
{
    // Names a new file: "<caption> YYYYMMDD-HHMMSS.xlsx" (or " (2)", ... when taken).
    QString caption;
    // Where new files go; empty: the documents folder, else the home folder.
    QString folder;
    // Save to this file instead (see resolveOutputName); an existing file
    // (or link) there is replaced once the new workbook is complete.
    QString outputPath;
    // How many rows a sheet holds, its header row included (small in tests).
    int sheetRows = kSheetRows;
    // The first sheet's name; the next ones add " (2)", " (3)", ...
    QString sheetName = QStringLiteral("Sheet1");
    int compression = kDefaultCompression;
    SheetStyle style = SheetStyle::Plain;
    // Zip sizes and offsets above this take the 64-bit records (tests lower it).
    std::uint64_t zip64Limit = 0xFFFFFFFEULL;
    // A workbook of the user's own whose sheet receives the rows (one group
    // only); everything else in it is kept. Nothing: a new workbook.
    std::shared_ptr<const TemplateBook> templateBook;
    // What is written: this workbook (also when nothing is said), or CSV
    // files (CsvStream.h) in `encoding` (nothing: UTF-8 with a byte-order mark).
    std::optional<OutputFormat> format;
    std::optional<CsvEncoding> encoding;
};

class WorkbookStream final : public RowOutput
{
public:
    // Creates the temporary file in the destination folder. Throws when the
    // folder takes no file.
    explicit WorkbookStream(WorkbookTarget target);
    // A workbook not finished is dropped and its temporary file removed.
    ~WorkbookStream() override;
    WorkbookStream(const WorkbookStream&) = delete;
    WorkbookStream& operator=(const WorkbookStream&) = delete;

    // The header row; starts the first sheet. Once, before any row.
    void setColumns(const QStringList& names) override;
    // Ends the present sheet and starts another named `name` with this
    // header row (the first one when none was started); its rows go on on
    // "name (2)", ... past a full sheet. A name used before fails the
    // workbook.
    void startSheet(const QString& name, const QStringList& names) override;
    // One row below the last (addRow(), or cell by cell): beginRow(), then
    // cell() or utf8Cell() for each column in order, then endRow(). Past a
    // full sheet the row starts the next sheet. Cells past the header's
    // columns are left out; columns not given stay without a cell. A
    // failure of the file may be thrown by a later call, finish() at the latest.
    void beginRow() override;
    void cell(const values::Value& value) override;
    // A text given as UTF-8 bytes; a byte that starts no valid sequence is
    // written as U+FFFD and counted with replacedCharacters().
    void utf8Cell(std::string_view text) override;
    void endRow() override;

    // Completes the file, syncs it and moves it to its name. Returns the
    // path. On failure the temporary file is removed and Error thrown.
    // `stillWanted`, asked just before the file gets its name, may drop it
    // at the last moment: then nothing is left and the empty text returned.
    QString finish(const std::function<bool()>& stillWanted = {});
    QStringList finishAll(const std::function<bool()>& stillWanted) override
    {
        const QString path = finish(stillWanted);
        return path.isEmpty() ? QStringList() : QStringList { path };
    }
    // Drops the workbook now: stops the worker, removes the temporary file.
    void abandon() noexcept;

    qint64 rows() const override { return m_rows; } // rows below the header rows, all sheets
    int sheets() const override { return m_sheetCount; }
    // Characters that XML cannot hold, written as U+FFFD; counted once
    // finish() returned.
    qint64 replacedCharacters() const override { return m_replaced; }
    // The temporary file while the workbook is being written.
    QString temporaryPath() const { return m_scratch; }
    // The folder the workbook goes to.
    QString folder() const { return m_folder; }

private:
    RowWorker& worker() { return requireWorker(m_worker, &notWritable); }
    [[noreturn]] static void notWritable();
    bool inRow() const { return rowOpen(m_worker); }
    void beginGroup(const QString& name, const QStringList& names);

    WorkbookTarget m_target;
    QString m_folder;
    QString m_outputPath; // resolved; empty: a new name in m_folder
    QString destination() const; // what a message names (shownDestination)
    QString m_scratch;
    int m_fd = -1;
    std::unique_ptr<SheetWriter> m_sheet; // used by m_worker's thread
    std::unique_ptr<RowWorker> m_worker;
    bool m_finished = false;

    // What the sheet side will have written, counted here as the rows go.
    int m_headerRows = 0;
    int m_sheetCount = 0;
    int m_sheetRow = 0; // the last row of the present sheet
    qint64 m_rows = 0;
    qint64 m_replaced = 0;
};

} // namespace joken::spreadsheet
