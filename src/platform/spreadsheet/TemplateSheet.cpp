// The receiving sheet of a template: split around the rows the report
// writes, its styles for those rows read, and what would be lost refused.
#include "platform/spreadsheet/FormulaResults.h"
#include "platform/spreadsheet/SheetWriter.h"
#include "platform/spreadsheet/TemplateBook.h"
#include "platform/spreadsheet/WorkbookStream.h"
#include "platform/spreadsheet/XmlTags.h"

namespace joken::spreadsheet {
namespace {

QString fromUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Returns 0 for anything that is not a plain number, including an empty text, and callers treat 0
// as not given. The limit is checked after each digit, so a long run of digits cannot overflow the
// int.
int number(std::string_view s)
{
    int n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') {
            return 0;
        }
        n = n * 10 + (c - '0');
        if (n > kSheetColumns * 100) {
            return 0;
        }
    }
    return n;
}

// Grows the list so that the column number is the index; columns skipped on the way stay without a
// style. Columns outside the sheet are ignored, which bounds the list's size whatever the template
// says.
void putStyle(std::vector<std::optional<std::string>>& styles, int column, std::string_view style)
{
    if (column <= 0 || column > kSheetColumns) {
        return;
    }
    if (styles.size() <= static_cast<std::size_t>(column)) {
        styles.resize(static_cast<std::size_t>(column) + 1);
    }
    styles[static_cast<std::size_t>(column)] = std::string(style);
}

// The lists reach only as far as the last styled column, so a column past the end simply has no
// style.
std::optional<std::string> styleAt(const std::vector<std::optional<std::string>>& styles, int column)
{
    return static_cast<std::size_t>(column) < styles.size() ? styles[static_cast<std::size_t>(column)]
                                                            : std::nullopt;
}

} // namespace

// Goes through the sheet once and cuts it in two: m_sheetStart ends after the last row above the
// start cell, and m_sheetRest begins at the end of the sheet data. Rows from the start row on are
// dropped. They may carry formatting, which is remembered for the header and first data row, but a
// value or formula in them is refused because it would be lost.
void TemplateBook::readSheet()
{
    const std::string sheet = m_zip.read(m_sheetPart);
    const int owned = m_start.row; // from this row on the rows are the report's
    // Does not return, since refuse() throws.
    const auto freeBelow = [&](const QString& what) {
        refuse(QStringLiteral("START_CELL"),
            QStringLiteral("テンプレートのシート「%1」の%2は、レポートの行が入る範囲 (START_CELL %3 "
                           "の行から下) にあります。"
                           "そこは空けておいてください: 合計などはデータより上の行か別のシート (例: "
                           "=SUM(%4!E:E)) に移すか、"
                           "START_CELL を下にずらしてください。")
                .arg(m_sheetName, what, columnName(m_start.column) + QString::number(m_start.row),
                    m_sheetName));
    };

    xml::TagScanner tags(sheet);
    std::size_t copied = 0;
    int row = 0;
    int column = 0;
    bool inSheetData = false;
    bool cellOpen = false;
    std::string cellName;
    std::size_t dataEnd = std::string::npos;
    while (const auto tag = tags.next()) {
        if (!inSheetData) {
            if (tag->name == "dimension" && !tag->closing) {
                // Not known before the last row: readers work it out.
                m_sheetStart.append(sheet, copied, tag->begin - copied);
                copied = tag->end;
            } else if (tag->name == "col" && !tag->closing) {
                const int min = number(xml::attribute(*tag, "min").value_or(""));
                const int max = number(xml::attribute(*tag, "max").value_or(""));
                if (const auto style = xml::attribute(*tag, "style")) {
                    // One col element covers a span of columns. The span is clipped to the sheet,
                    // and a missing or bad max gives 0, so the loop does not run.
                    for (int c = std::max(1, min); c <= std::min(max, kSheetColumns); ++c) {
                        putStyle(m_columnStyles, c, *style);
                    }
                }
            } else if (tag->name == "sheetData" && !tag->closing) {
                m_sheetStart.append(sheet, copied, tag->begin - copied);
                // Written out rather than copied because the template may have an empty sheetData
                // tag, which could not take rows. The end tag is supplied by m_sheetRest in either
                // case.
                m_sheetStart += "<sheetData>";
                copied = tag->end;
                if (tag->empty) {
                    dataEnd = tag->end;
                    break;
                }
                inSheetData = true;
            }
            continue;
        }
        if (tag->name == "sheetData" && tag->closing) {
            // No row reached the start row, so the kept rows have not been copied yet and go out
            // here.
            if (row < owned) {
                m_sheetStart.append(sheet, copied, tag->begin - copied);
            }
            dataEnd = tag->end;
            break;
        }
        if (tag->name == "row" && !tag->closing) {
            const int r = number(xml::attribute(*tag, "r").value_or(""));
            const int previous = row;
            // The row number is optional in the format; a row without one follows the row before
            // it.
            row = r > 0 ? r : row + 1;
            column = 0;
            // True once, at the first row on or past the start. With the start at row 5 and
            // template rows 1, 2 and 7, the cut is made at row 7, when previous is 2.
            if (row >= owned && previous < owned) {
                // The rows kept end here.
                m_sheetStart.append(sheet, copied, tag->begin - copied);
            }
            // A row's style index counts only when customFormat is set; otherwise it is not a
            // format for the whole row.
            const bool customFormat = xml::attribute(*tag, "customFormat").value_or("") == "1";
            if (const auto style = xml::attribute(*tag, "s"); style && customFormat) {
                if (row == firstDataRow()) {
                    m_dataRowStyle = std::string(*style);
                }
                // Without a header of ours this row belongs to the template and is kept as it is,
                // so its style is not needed.
                if (m_header && row == headerRow()) {
                    m_headerRowStyle = std::string(*style);
                }
            }
            continue;
        }
        if (row < owned) {
            continue;
        }
        if (tag->name == "c" && !tag->closing) {
            const std::string_view ref = xml::attribute(*tag, "r").value_or("");
            const auto address = parseCellAddress(ref);
            // A cell without an address stands right after the one before it. The name for the
            // message is built from the counted position for the same reason.
            column = address ? address->column : column + 1;
            cellName = (columnName(column) + QString::number(row)).toStdString();
            if (const auto style = xml::attribute(*tag, "s")) {
                if (row == firstDataRow()) {
                    putStyle(m_dataCellStyles, column, *style);
                }
                if (m_header && row == headerRow()) {
                    putStyle(m_headerCellStyles, column, *style);
                }
            }
            cellOpen = !tag->empty;
            continue;
        }
        if (tag->name == "c" && tag->closing) {
            cellOpen = false;
            continue;
        }
        // A value, formula or inline text makes a cell occupied; a cell with just a style passes.
        // The header row is included, so template header texts in the start row are refused too.
        if (cellOpen && !tag->closing && (tag->name == "v" || tag->name == "f" || tag->name == "is")) {
            freeBelow(QStringLiteral("セル %1 (値か数式)").arg(QString::fromStdString(cellName)));
        }
    }
    if (dataEnd == std::string::npos) {
        refuse(QStringLiteral("TEMPLATE"),
            QStringLiteral("テンプレート「%1」のシート「%2」が壊れています (sheetData がありません)。Excel "
                           "か LibreOffice で保存し直してください。")
                .arg(m_path, m_sheetName));
    }
    m_sheetRest = "</sheetData>" + sheet.substr(dataEnd);
    // Formulas kept above the data often sum the rows below, so their stored results would be
    // those of the template's own rows.
    m_sheetStart = withoutFormulaResults(m_sheetStart);

    // A merged cell across the report's rows would hide them.
    xml::TagScanner rest(m_sheetRest);
    while (const auto tag = rest.next()) {
        if (tag->name == "mergeCell" && !tag->closing) {
            const std::string_view ref = xml::attribute(*tag, "ref").value_or("");
            const auto range = parseCellRange(ref);
            // Merged ranges are listed after the sheet data, hence the search in the rest. With
            // the start at row 5, A1:D1 passes, while A4:A6 is refused because it reaches row 6.
            if (range && range->last.row >= owned) {
                refuse(QStringLiteral("START_CELL"),
                    QStringLiteral(
                        "テンプレートのシート「%1」の結合セル %2 は、レポートの行が入る範囲 (START_CELL %3 "
                        "の行から下) にかかっています。"
                        "結合を解除するか、結合セルをデータより上の行か別のシートに移してください。")
                        .arg(m_sheetName, fromUtf8(ref),
                            columnName(m_start.column) + QString::number(m_start.row)));
            }
        }
    }
}

// Only a filter that starts at the header row or first data row is changed. With the header in row
// 4 and the last row 20, B4:F4 becomes B4:F20; a filter elsewhere keeps its range.
std::string TemplateBook::sheetEnd(int lastRow) const
{
    std::string out;
    std::size_t copied = 0;
    xml::TagScanner tags(m_sheetRest);
    while (const auto tag = tags.next()) {
        if (tag->name == "autoFilter" && !tag->closing) {
            if (const auto ref = xml::attribute(*tag, "ref")) {
                out.append(m_sheetRest, copied, tag->begin - copied);
                out += xml::withAttribute(*tag, "ref", extendedRange(*ref, lastRow));
                copied = tag->end;
            }
        }
    }
    out.append(m_sheetRest, copied);
    return out;
}

std::optional<std::string> TemplateBook::dataStyle(int offset) const
{
    // With the start in column C, offset 2 is column 5, that is E. The lookup goes from the
    // narrowest format to the widest, as a spreadsheet does: a cell's style beats its row's, and
    // the row's beats the column's.
    const int column = m_start.column + offset;
    if (auto s = styleAt(m_dataCellStyles, column)) {
        return s;
    }
    if (m_dataRowStyle) {
        return m_dataRowStyle;
    }
    return styleAt(m_columnStyles, column);
}

std::optional<std::string> TemplateBook::headerStyle(int offset) const
{
    const int column = m_start.column + offset;
    // Cell and row styles are recorded only when the report writes its own header, so without one
    // just the column's style can be found.
    if (auto s = styleAt(m_headerCellStyles, column)) {
        return s;
    }
    if (m_headerRowStyle) {
        return m_headerRowStyle;
    }
    return styleAt(m_columnStyles, column);
}

} // namespace joken::spreadsheet
