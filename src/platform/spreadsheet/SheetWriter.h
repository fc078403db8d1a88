#pragma once

// The sheet side of a workbook: formats the rows as sheet XML and deflates
// it straight into the zip file. Used from one thread at a time (the
// workbook's worker); WorkbookStream.h says what the cells hold.

#include "platform/spreadsheet/RowWorker.h"
#include "platform/spreadsheet/WorkbookParts.h"
#include "platform/spreadsheet/ZipStream.h"
#include "platform/values/Value.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace joken::spreadsheet {

struct WorkbookTarget;
class TemplateBook;
namespace records {
struct Record;
}

class SheetWriter final : public RowSink
{
public:
    SheetWriter(int fd, const QString& fileName, const WorkbookTarget& target);

    // Ends the present sheet; the next ones are named `name`, "name (2)",
    // ... and start with this header row. A table sheet starts only with
    // its first rows, which its column widths are fitted to.
    void startGroup(const QString& name, const QStringList& names) override;
    // `rows` rows of `columns` cell records each (CellRecords.h), one row
    // after the other. Past a full sheet the rows go on on the next one.
    void addRows(const std::string& batch, int rows, int columns) override;
    // Ends the last sheet, writes the workbook's other parts and the zip's
    // central directory. The file is not synced or closed.
    void finish() override;

    // Characters that XML cannot hold, written as U+FFFD.
    qint64 replacedCharacters() const { return m_replaced; }

private:
    void beginSheet();
    void endSheet();
    void writeSheetView();
    void writeColumns();
    // Each column's width for its header and the first rows' values.
    void fitWidths(const std::string& batch, int rows, int columns);
    QString nextSheetName() const;
    void writeHeaderRow();
    void beginRow();
    void cell(int column, const records::Record& record);
    // Each value in its own way (WorkbookStream.h says how).
    void cell(int column, const values::Value& value);
    // Numbers below 10^15 as numbers, longer ones as their digits.
    void cellWholeNumber(int column, std::int64_t value);
    // A double or Decimal: a number while 15 digits hold it, else its text.
    void cellByDigitRule(int column, const values::Value& value);
    void cellDate(int column, const values::Date& date);
    void cellTime(int column, const values::Time& time);
    void cellTimestamp(int column, const values::Timestamp& timestamp);
    void cellBinary(int column, const QByteArray& bytes); // as hex digits
    void cellNumber(int column, double value);
    void cellInteger(int column, std::int64_t value);
    void cellText(int column, QStringView text);
    void cellUtf8(int column, std::string_view text);
    void beginText(int column, bool blankAtAnEnd);
    [[noreturn]] void textTooLong(int column, qsizetype units) const;
    void cellAscii(int column, const char* text, std::size_t size);
    void cellEmpty(int column);
    void cellRef(int column, const char* style = parts::kTextStyle);
    bool tableDate(int column, std::optional<double> serial, const char* style);
    void appendEscaped(QStringView text);
    // Returns the text's length in UTF-16 units.
    qsizetype appendEscapedUtf8(std::string_view text);
    void flushBlock(bool force = false);
    void writePart(const char* name, const std::string& xml);
    // A template's sheet: its first part, the header row when it takes ours.
    void beginTemplateSheet();
    void templateColumns();

    ZipStream m_zip;
    int m_sheetRows;
    bool m_table;
    QString m_groupName; // the present sheet's name before any " (2)"
    int m_groupSheets = 0;
    bool m_startPending = false; // a table sheet waits for its first rows
    std::vector<parts::SheetEntry> m_sheets;
    std::vector<double> m_widths; // table: per column, for the group's sheets
    QStringList m_names;
    std::vector<std::string> m_columnLetters;
    std::string m_block; // XML waiting to be deflated
    int m_sheetCount = 0;
    int m_sheetRow = 0; // the last row written on the present sheet
    bool m_sheetOpen = false;
    qint64 m_replaced = 0;
    // A template: its styles by written column ("" for none), which
    // columns take dates as serial numbers; the header row being written.
    std::shared_ptr<const TemplateBook> m_template;
    std::vector<std::string> m_cellStyles;
    std::vector<std::string> m_headerStyles;
    std::vector<bool> m_dateColumns;
    bool m_inHeader = false;
    char m_rowNumber[16] {};
    std::size_t m_rowNumberSize = 0;
};

// "A", "B", ..., "Z", "AA", ... for a 1-based column.
QString columnName(int column);

} // namespace joken::spreadsheet
