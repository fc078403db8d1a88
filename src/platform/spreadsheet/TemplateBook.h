#pragma once

// A workbook of the user's own that receives a report's rows: one of its
// sheets gets the header row (or not) at a start cell and the rows below;
// everything else in it is kept as it is. Read and checked whole when made,
// before any query runs; the rows themselves are streamed by the sheet
// writer between the sheet's first part (up to the data rows) and its last.
//
// What changes besides the rows: the receiving sheet loses its <dimension>
// (readers work it out; it cannot be known before the last row), a filter,
// table or defined name over the data that starts at the header row (or
// the first data row) is extended to the last written row, and so is a
// defined name (a print area) that covers the first data row, the workbook is
// marked to be recalculated when opened, the results its formulas last gave
// are dropped from its sheets (so that no program shows totals of the
// template's own rows), and the calculation chain is dropped so that the
// spreadsheet program builds it anew.
//
// Refusals throw joken::Error (kind InvalidSetting, or File for a template
// that cannot be read) whose place has the template as its file and, as its
// key, the setting to change: "TEMPLATE", "TEMPLATE_SHEET" or "START_CELL".

#include "platform/spreadsheet/CellReference.h"
#include "platform/spreadsheet/ZipReader.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace joken::spreadsheet {

class ZipStream;

struct TemplateRequest
{
    QString path; // the .xlsx
    QString sheet; // empty: the first sheet
    QString startCell = QStringLiteral("A1"); // where the header row goes
    bool header = true; // false: the template has its own; rows start at the start cell
};

class TemplateBook
{
public:
    explicit TemplateBook(const TemplateRequest& request);

    const QString& sheetName() const { return m_sheetName; }
    int startColumn() const { return m_start.column; }
    bool header() const { return m_header; }
    // The row of the header (the template's own when there is no header row of ours).
    int headerRow() const { return m_header ? m_start.row : m_start.row - 1; }
    // The first row that a data row goes to.
    int firstDataRow() const { return m_header ? m_start.row + 1 : m_start.row; }

    // The style index the template gives written column `offset` (0 for the
    // start column): its cell in the first data row, else that row's style,
    // else the column's; nothing when it gives none.
    std::optional<std::string> dataStyle(int offset) const;
    // The header cell's style likewise, from the header row.
    std::optional<std::string> headerStyle(int offset) const;
    // Whether that data style shows a number as a date (or a time).
    bool dateColumn(int offset) const;

    // The receiving sheet's XML up to the rows (the rows above the start
    // kept), opened with <sheetData>.
    const std::string& sheetStart() const { return m_sheetStart; }
    // The rest, from </sheetData> on, with a filter over the data extended
    // to `lastRow` (the last row written, header included).
    std::string sheetEnd(int lastRow) const;
    // The receiving sheet's part name.
    const std::string& sheetPart() const { return m_sheetPart; }

    // Every other entry of the template, changed only as said above.
    void writeOtherParts(ZipStream& zip, int lastRow) const;

private:
    struct Styles; // which style indexes show dates

    [[noreturn]] void refuse(const QString& key, const QString& why) const;
    void findSheet(const QString& wanted);
    void readSheet();
    void readStyles();
    void checkTables();
    // `range` with its last row moved to `lastRow` when it starts at the
    // header row or the first data row (and, `coveringToo`, when it covers
    // the first data row, such as a print area from the title down).
    std::string extendedRange(std::string_view range, int lastRow, bool coveringToo = false) const;
    std::string patchedWorkbook(int lastRow) const;
    std::string patchedTable(const std::string& xml, int lastRow) const;

    QString m_path;
    ZipReader m_zip;
    bool m_header = true;
    CellAddress m_start;
    QString m_sheetName;
    int m_sheetIndex = 0; // 0-based, among the workbook's sheets
    std::string m_sheetPart;
    std::string m_sheetRelsPart;
    std::vector<std::string> m_tableParts;
    std::string m_sheetStart;
    std::string m_sheetRest; // from </sheetData>
    // Styles from the template, by column (1-based; index 0 unused).
    std::vector<std::optional<std::string>> m_columnStyles;
    std::vector<std::optional<std::string>> m_dataCellStyles;
    std::vector<std::optional<std::string>> m_headerCellStyles;
    std::optional<std::string> m_dataRowStyle;
    std::optional<std::string> m_headerRowStyle;
    std::vector<bool> m_dateStyles; // by style index
};

// The template's sheet names in order (for a message that lists them).
QStringList templateSheetNames(const QString& path);

} // namespace joken::spreadsheet
