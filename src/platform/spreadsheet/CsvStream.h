#pragma once

// A report written as CSV files for other systems, one file per sheet, as
// the rows arrive: RFC 4180 (fields with a quote, comma, CR or LF in double
// quotes, a quote doubled), CRLF line ends, the header row first, every
// value as the exact text a cell shows (CellContent.h: cellText), Null as an
// empty field. No row limit: a sheet is one file however long.
//
// A text value that a spreadsheet program would take for a formula (it
// starts with = + - @, a tab or a CR, and is not a plain number such as -5 or
// +3.5) gets a ' in front, so that opening the file never runs anything.
// Numbers, dates and texts that are plain numbers are written unchanged.
//
// Encodings: UTF-8 with a byte-order mark (the default), UTF-8 without one,
// or CP932 exact or refused (Cp932Text.h): a character CP932 cannot hold
// fails the whole output with joken::Error (Workbook) naming the sheet, the
// row, the column and the character. Bytes that are not UTF-8 become U+FFFD
// and are counted.
//
// Complete or absent, as the workbook: every file is written under a hidden
// scratch name and all get their names together in finishAll(); a failure
// or a cancel leaves none of them. One sheet gives the file named (or
// "<caption> YYYYMMDD-HHMMSS.csv"); several give "<stem>-<sheet>.csv" each.
//
// The rows are formatted and written on a thread of their own (RowWorker.h,
// CsvWriter.h): a failure of the file, a refused character among them, is
// thrown by a later call, finishAll() at the latest.

#include "platform/spreadsheet/CsvWriter.h"
#include "platform/spreadsheet/RowOutput.h"
#include "platform/spreadsheet/RowWorker.h"
#include "platform/spreadsheet/WorkbookStream.h"

#include <memory>

namespace joken::spreadsheet {

class CsvStream final : public RowOutput
{
public:
    // Checks the destination and takes its folder. Throws joken::Error.
    explicit CsvStream(WorkbookTarget target);
    ~CsvStream() override; // what is not finished is removed
    CsvStream(const CsvStream&) = delete;
    CsvStream& operator=(const CsvStream&) = delete;

    void setColumns(const QStringList& names) override;
    void startSheet(const QString& name, const QStringList& names) override;
    void beginRow() override;
    void cell(const values::Value& value) override;
    void utf8Cell(std::string_view text) override;
    void endRow() override;
    QStringList finishAll(const std::function<bool()>& stillWanted) override;
    // Drops every file now.
    void abandon() noexcept;

    qint64 rows() const override { return m_rows; }
    int sheets() const override { return static_cast<int>(m_sheets.size()); }
    qint64 replacedCharacters() const override { return m_replaced; }

private:
    RowWorker& worker() { return requireWorker(m_worker, &notWritable); }
    [[noreturn]] static void notWritable();
    bool inRow() const { return rowOpen(m_worker); }
    void startFile(const QString& sheet, const QStringList& names);
    QStringList finalNames(const std::vector<CsvWriter::File>& files);

    WorkbookTarget m_target;
    QString m_folder;
    QString m_outputPath; // resolved; empty: a new name in m_folder
    QString m_baseName; // for a new name
    QStringList m_sheets; // one file each
    std::unique_ptr<CsvWriter> m_writer; // used by m_worker's thread
    std::unique_ptr<RowWorker> m_worker;
    qint64 m_rows = 0;
    qint64 m_replaced = 0;
    bool m_finished = false;
};

} // namespace joken::spreadsheet
