/*
 * Turns batches of cell records into worksheet XML and streams it into a zip, one entry at a time,
 * so memory does not grow with the rows. startGroup() comes first, addRows() any number of times
 * after it, finish() last. The XML gathers in m_block, which flushBlock() passes on to the open
 * zip entry. A sheet is either written from scratch, as a plain or a table sheet, or filled into
 * the sheet of a template book. Table sheets open late, because their column widths are measured
 * on the first batch. m_sheetRow is the last row written, header included, and steers numbering,
 * splitting and the closing ranges.
 */
#include "platform/spreadsheet/SheetWriter.h"

#include "platform/Utf8.h"
#include "platform/spreadsheet/CellContent.h"
#include "platform/spreadsheet/CellRecords.h"
#include "platform/spreadsheet/SheetNames.h"
#include "platform/spreadsheet/TableLayout.h"
#include "platform/spreadsheet/TemplateBook.h"
#include "platform/spreadsheet/WorkbookParts.h"
#include "platform/spreadsheet/WorkbookStream.h"

#include <QDateTime>
#include <QLocale>
#include <charconv>
#include <cstring>

namespace joken::spreadsheet {
namespace {

// The sheet XML is deflated in blocks of about this size.
constexpr std::size_t kBlockBytes = 256 * 1024;
// Room for one more row's cell at its largest (an escaped 32,767-character text).
constexpr std::size_t kBlockCapacity = kBlockBytes + kCellTextLimit * 7 + 4096;

using parts::kDateStyle;
using parts::kHeaderStyle;
using parts::kMainNamespace;
using parts::kTimestampStyle;
using parts::kRelNamespace;
using parts::kTextStyle;
using parts::kXmlDeclaration;

// The locale groups the digits, so 1048576 appears as 1,048,576 in the messages.
QString number(qint64 n)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(n);
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_xHHHH_" at `i` of a text of `n` units: a spreadsheet program would read
// it as an escaped character.
template <class Unit> bool isEscapeAt(const Unit* s, qsizetype n, qsizetype i)
{
    // Seven units are needed from `i` on; the length test comes first so that the reads after it
    // stay inside the text. The caller has already seen the "_" at `i`. For "_x0041_" the result
    // is true, and putAscii() then writes "_x005F_x0041_", which reads back as the original seven
    // characters.
    if (i + 7 > n || s[i + 1] != 'x' || s[i + 6] != '_') {
        return false;
    }
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        if (!isHexDigit(static_cast<char16_t>(s[k]))) {
            return false;
        }
    }
    return true;
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Like the other helpers that take `p`, this writes without a bounds check and returns the
// position after the last byte written. The caller has to provide the room.
char* putReplacement(char* p)
{
    std::memcpy(p, "\xEF\xBF\xBD", 3); // U+FFFD
    return p + 3;
}

// One character below 0x80 at `i` of the text, as XML text; a control
// character that XML cannot hold becomes U+FFFD and is counted.
template <class Unit> char* putAscii(char* p, const Unit* s, qsizetype n, qsizetype i, qint64& replaced)
{
    const auto c = static_cast<char>(s[i]);
    // The longest result is 7 bytes, "_x005F" and the "_" itself. Both appendEscaped functions
    // size their buffer by that number, so a longer replacement here needs a larger factor there.
    switch (c) {
    case '&':
        std::memcpy(p, "&amp;", 5);
        return p + 5;
    case '<':
        std::memcpy(p, "&lt;", 4);
        return p + 4;
    case '>':
        std::memcpy(p, "&gt;", 4);
        return p + 4;
    case '_':
        if (isEscapeAt(s, n, i)) {
            std::memcpy(p, "_x005F", 6);
            p += 6;
        }
        *p++ = '_';
        return p;
    case '\t':
    case '\n':
        *p++ = c;
        return p;
    case '\r':
        std::memcpy(p, "&#13;", 5); // a literal one would be read as a line feed
        return p + 5;
    default:
        if (static_cast<unsigned char>(c) < 0x20) {
            ++replaced;
            return putReplacement(p);
        }
        *p++ = c;
        return p;
    }
}

// Keeps only the last two digits of `v`, with a leading zero: 5 gives "05". dateDigits() therefore
// calls it twice for a year, 2024 as 20 and 24.
char* twoDigits(char* p, int v)
{
    *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

char* dateDigits(char* p, int year, int month, int day)
{
    if (year < 0 || year > 9999) {
        return std::to_chars(p, p + 12, year).ptr;
    }
    p = twoDigits(p, year / 100);
    p = twoDigits(p, year % 100);
    *p++ = '/';
    p = twoDigits(p, month);
    *p++ = '/';
    return twoDigits(p, day);
}

char* timeDigits(char* p, int hour, int minute, int second)
{
    p = twoDigits(p, hour);
    *p++ = ':';
    p = twoDigits(p, minute);
    *p++ = ':';
    return twoDigits(p, second);
}

// ".12" for 120,000,000 nanoseconds: the fraction without its trailing
// zeros; nothing for none.
char* fractionDigits(char* p, std::uint32_t nanoseconds)
{
    if (nanoseconds == 0) {
        return p;
    }
    *p++ = '.';
    std::uint32_t f = nanoseconds % 1'000'000'000;
    char digits[9];
    // Filled from the right so that leading zeros stay: 5,000,000 nanoseconds give "005000000",
    // which is cut to ".005". At least one digit is kept.
    for (int k = 8; k >= 0; --k) {
        digits[k] = static_cast<char>('0' + f % 10);
        f /= 10;
    }
    int used = 9;
    while (used > 1 && digits[used - 1] == '0') {
        --used;
    }
    std::memcpy(p, digits, static_cast<std::size_t>(used));
    return p + used;
}

} // namespace

// Letters count from 1 and have no zero digit, hence the "- 1" before each division. For 28 the
// first turn gives B (27 % 26 = 1) and leaves 1, the second gives A, so the name is "AB". 26 gives
// "Z" and stops. Zero or less gives an empty name.
QString columnName(int column)
{
    QString name;
    while (column > 0) {
        const int digit = (column - 1) % 26;
        name.prepend(QChar(u'A' + digit));
        column = (column - 1) / 26;
    }
    return name;
}

SheetWriter::SheetWriter(int fd, const QString& fileName, const WorkbookTarget& target)
    : m_zip(fd, fileName, target.compression, target.zip64Limit)
    , m_sheetRows(target.sheetRows)
    , m_table(target.style == SheetStyle::Table)
    , m_groupName(target.sheetName)
    , m_template(target.templateBook)
{
    // With m_table off, the header, the dates and the closing parts follow the template's path and
    // not the table's, whatever style the target asks for.
    if (m_template) {
        m_table = false; // the template's own look
    }
    m_block.reserve(kBlockCapacity);
}

// Without `force` the block is passed on only once it has reached kBlockBytes, so a call after
// each row is cheap. Before an entry ends the call must be forced, or the rest of its XML would
// land in the next entry.
void SheetWriter::flushBlock(bool force)
{
    if (m_block.size() < kBlockBytes && !(force && !m_block.empty())) {
        return;
    }
    m_zip.write(m_block.data(), m_block.size());
    m_block.clear();
}

// For small parts that are complete in memory. It opens an entry of its own, so it must not be
// called while a sheet's entry is open; finish() calls it after endSheet().
void SheetWriter::writePart(const char* name, const std::string& xml)
{
    m_zip.beginEntry(name);
    m_zip.write(xml.data(), xml.size());
    m_zip.endEntry();
}

void SheetWriter::startGroup(const QString& name, const QStringList& names)
{
    // The old sheet has to be closed before m_names and m_columnLetters change, since endSheet()
    // builds its ranges from both.
    if (m_sheetOpen) {
        endSheet();
    }
    m_groupName = name;
    m_groupSheets = 0;
    m_names = names;
    m_columnLetters.clear();
    if (m_template) {
        templateColumns();
        beginTemplateSheet();
        return;
    }
    // There is at least one letter even without names, so rows that come without a header can
    // still fill column A. addRows() takes the number of letters as the width it may write.
    for (int c = 1; c <= std::max<int>(1, static_cast<int>(names.size())); ++c) {
        m_columnLetters.push_back(columnName(c).toStdString());
    }
    // The column widths stand in the XML ahead of the rows, so a table sheet cannot open before
    // the first batch is here to be measured. addRows() opens it, or finish() when no row came.
    if (m_table) {
        m_startPending = true;
        return;
    }
    beginSheet();
}

void SheetWriter::templateColumns()
{
    // The template has one sheet to fill, so a second group is an error and does not get a sheet
    // of its own.
    if (m_sheetCount > 0) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("テンプレートのブックに書けるのは 1 つのクエリの行だけです (シート「%1」)。")
                .arg(m_template->sheetName()));
    }
    const int width = std::max<int>(1, static_cast<int>(m_names.size()));
    // Columns count from 1 here: starting at column 3 with 4 names, the last one is 3 + 4 - 1 = 6.
    // The test runs before any of the sheet is written.
    if (m_template->startColumn() + width - 1 > kSheetColumns) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("列が多すぎます: START_CELL の列から %1 列はワークシートに入りません。")
                .arg(width));
    }
    // The three lists and m_columnLetters run in parallel, indexed from 0 at the start column and
    // not at column A. An empty string stands for a style the template does not give, and
    // cellRef() then leaves the attribute out.
    m_cellStyles.clear();
    m_headerStyles.clear();
    m_dateColumns.clear();
    for (int c = 0; c < width; ++c) {
        m_columnLetters.push_back(columnName(m_template->startColumn() + c).toStdString());
        m_cellStyles.push_back(m_template->dataStyle(c).value_or(std::string()));
        m_headerStyles.push_back(m_template->headerStyle(c).value_or(std::string()));
        m_dateColumns.push_back(m_template->dateColumn(c));
    }
}

void SheetWriter::beginTemplateSheet()
{
    ++m_sheetCount;
    ++m_groupSheets;
    m_sheets.push_back({ m_template->sheetName(), static_cast<int>(m_names.size()), 0 });
    // beginRow() adds one before it writes, so m_sheetRow is set to the row above the next one.
    // With headerRow() 5 and a header it starts at 4 and the header lands in row 5. Without a
    // header it starts at 5. In both cases the first data row is 6.
    m_sheetRow = m_template->headerRow() - (m_template->header() ? 1 : 0);
    m_sheetOpen = true;
    flushBlock(true);
    m_zip.beginEntry(m_template->sheetPart());
    m_block += m_template->sheetStart();
    if (m_template->header()) {
        writeHeaderRow();
    }
}

// Sets m_widths from the header names and the rows of one batch; later rows no longer change them.
// With an empty batch and no rows, as finish() calls it, the header alone decides.
void SheetWriter::fitWidths(const std::string& batch, int rows, int columns)
{
    const auto n = static_cast<std::size_t>(m_names.size());
    std::vector<int> widest(n, 0);
    std::size_t at = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Each record has to be taken, also one past the header's width, because take() moves
            // `at` on to the next record.
            const records::Record record = records::take(batch, at);
            if (static_cast<std::size_t>(c) >= n) {
                continue;
            }
            int w = 0;
            switch (record.tag) {
            case records::Tag::Text:
                w = displayWidth(record.text);
                break;
            case records::Tag::Utf8Text:
                w = displayWidthUtf8(record.bytes);
                break;
            case records::Tag::Decimal:
                w = static_cast<int>(record.text.size());
                break;
            case records::Tag::Binary:
                // cellBinary() writes two hexadecimal digits for each byte.
                w = static_cast<int>(record.bytes.size() * 2);
                break;
            case records::Tag::Integer:
            case records::Tag::Floating: {
                char buffer[32];
                const char* end = std::holds_alternative<double>(record.fixed)
                    ? std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(record.fixed)).ptr
                    : std::to_chars(buffer, buffer + sizeof buffer, std::get<std::int64_t>(record.fixed)).ptr;
                w = static_cast<int>(end - buffer);
                break;
            }
            case records::Tag::Date:
                w = 12; // yyyy/mm/dd and room apart from the next column
                break;
            case records::Tag::Time:
                w = 8;
                break;
            case records::Tag::Timestamp:
                w = 21; // yyyy/mm/dd hh:mm:ss
                break;
            case records::Tag::Empty:
            case records::Tag::Null:
                break;
            }
            widest[static_cast<std::size_t>(c)] = std::max(widest[static_cast<std::size_t>(c)], w);
        }
    }
    m_widths.assign(n, 0);
    for (std::size_t c = 0; c < n; ++c) {
        // A bold header is a little wider than its characters.
        const double header = displayWidth(m_names[static_cast<qsizetype>(c)]) * 1.1 + kFilterButtonWidth;
        // With a widest value of 12 and a narrower header the column becomes 12 + 1.5 = 13.5, then
        // is held between the two limits. One very long text therefore cannot stretch the sheet.
        const double fitted = std::max(header, static_cast<double>(widest[c])) + 1.5;
        m_widths[c] = std::clamp(fitted, kNarrowestColumn, kWidestColumn);
    }
}

void SheetWriter::addRows(const std::string& batch, int rows, int columns)
{
    if (m_startPending) {
        fitWidths(batch, rows, columns);
        beginSheet();
    }
    // Records beyond the known columns are read but not written, so that the next row starts at
    // the right place in the batch.
    const int n = std::min(columns, static_cast<int>(m_columnLetters.size()));
    std::size_t at = 0;
    for (int r = 0; r < rows; ++r) {
        if (m_template && m_sheetRow >= kSheetRows) {
            throw Error(ErrorKind::SheetFull,
                QStringLiteral("テンプレートのシート「%1」に入りきりません (%2 行目まで)。START_CELL "
                               "を上にするか、行を絞ってください。")
                    .arg(m_template->sheetName(), number(kSheetRows)));
        }
        // m_sheetRow includes the header, so a limit of 1000 gives the header and 999 rows per
        // sheet. The test stands before the row is written, which means a new sheet opens only
        // when there is a row for it. It repeats the header and uses the same widths as the one
        // before.
        if (m_sheetRow >= m_sheetRows) {
            endSheet();
            beginSheet();
        }
        beginRow();
        for (int c = 0; c < columns; ++c) {
            const records::Record record = records::take(batch, at);
            if (c < n) {
                cell(c, record);
            }
        }
        m_block += "</row>";
        flushBlock();
    }
}

// An Empty record leaves no cell at all, while Null writes a cell with a style and no value.
// Leaving one out does not shift its neighbours, since each cell carries its own reference.
void SheetWriter::cell(int column, const records::Record& record)
{
    switch (record.tag) {
    case records::Tag::Empty:
        return;
    case records::Tag::Null:
        cellEmpty(column);
        return;
    case records::Tag::Text:
        cellText(column, record.text);
        return;
    case records::Tag::Utf8Text:
        cellUtf8(column, record.bytes);
        return;
    case records::Tag::Decimal:
        cellByDigitRule(column, values::Decimal { record.text.toString() });
        return;
    case records::Tag::Binary:
        cellBinary(column, QByteArray(record.bytes.data(), static_cast<qsizetype>(record.bytes.size())));
        return;
    default:
        cell(column, record.fixed);
        return;
    }
}

// beginSheet() raises m_groupSheets first, so 1 means the group's first sheet, which keeps the
// plain name. For the second sheet of a 31-unit name, the suffix " (2)" takes 4 units and the base
// is cut to 27.
QString SheetWriter::nextSheetName() const
{
    if (m_groupSheets == 1) {
        return m_groupName;
    }
    // "name (2)": the base is cut so that the whole stays within the limit.
    const QString suffix = QStringLiteral(" (%1)").arg(m_groupSheets);
    QString base = m_groupName.left(std::max<qsizetype>(0, kSheetNameLimit - suffix.size()));
    // The cut may fall inside a surrogate pair; the half that remains would be no valid character,
    // so it goes too.
    if (!base.isEmpty() && base.back().isHighSurrogate()) {
        base.chop(1);
    }
    return base + suffix;
}

void SheetWriter::beginSheet()
{
    ++m_sheetCount;
    ++m_groupSheets;
    const QString name = nextSheetName();
    // Names are compared without regard to case across all groups, so "Data" and "data" collide. A
    // numbered name can collide as well, when another group is itself called "Data (2)". The check
    // comes before the sheet is recorded or its entry begins.
    for (const parts::SheetEntry& sheet : m_sheets) {
        if (sheet.name.compare(name, Qt::CaseInsensitive) == 0) {
            throw Error(ErrorKind::Workbook,
                QStringLiteral("シート名「%1」がブックの中で重なっています。別の名前にしてください。").arg(name));
        }
    }
    m_sheets.push_back({ name, static_cast<int>(m_names.size()), 0 });
    m_startPending = false;
    m_sheetRow = 0;
    m_sheetOpen = true;
    flushBlock(true);
    // The number in the path is the sheet's place in the book, from 1 without gaps. finish()
    // passes only the count to the relationships and content types, so the numbering has to stay
    // that regular.
    m_zip.beginEntry("xl/worksheets/sheet" + std::to_string(m_sheetCount) + ".xml");
    m_block += kXmlDeclaration;
    m_block += "<worksheet xmlns=\"";
    m_block += kMainNamespace;
    m_block += "\" xmlns:r=\"";
    m_block += kRelNamespace;
    m_block += "\">";
    if (m_table && !m_names.isEmpty()) {
        // Printed pages take every column: the sheet is scaled to the
        // page's width (as many pages down as it needs), never cut into
        // pages of a column or two whatever the printer's font.
        m_block += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    }
    writeSheetView();
    m_block += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    writeColumns();
    m_block += "<sheetData>";
    writeHeaderRow();
}

void SheetWriter::writeSheetView()
{
    m_block += "<sheetViews><sheetView ";
    // Only the first sheet is marked as selected; with several marked, a spreadsheet program would
    // open them as a group and an edit would go to all of them.
    if (m_sheetCount == 1) {
        m_block += "tabSelected=\"1\" ";
    }
    if (!m_table || m_names.isEmpty()) {
        m_block += "workbookViewId=\"0\"/></sheetViews>";
        return;
    }
    // The header stays in view above the rows.
    m_block += "workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
               "state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/>"
               "</sheetView></sheetViews>";
}

// The columns carry the text style as their default, so cells that have no record look like the
// written ones. A plain sheet needs a single element over all columns, a table one for each column
// with its fitted width.
void SheetWriter::writeColumns()
{
    if (m_names.isEmpty()) {
        return;
    }
    if (!m_table) {
        m_block += "<cols><col min=\"1\" max=\"" + std::to_string(m_names.size())
            + "\" width=\"9.140625\" style=\"" + kTextStyle + "\"/></cols>";
        return;
    }
    m_block += "<cols>";
    for (std::size_t c = 0; c < m_widths.size(); ++c) {
        char width[32];
        // to_chars ignores the locale, so the decimal sign is a point, as XML needs it: 13.5 is
        // written as 13.50.
        const auto end = std::to_chars(width, width + sizeof width, m_widths[c], std::chars_format::fixed, 2).ptr;
        const std::string n = std::to_string(c + 1);
        m_block += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"";
        m_block.append(width, static_cast<std::size_t>(end - width));
        m_block += "\" customWidth=\"1\" style=\"";
        m_block += kTextStyle;
        m_block += "\"/>";
    }
    m_block += "</cols>";
}

// The elements after the rows have a fixed order in the worksheet format: filter, margins, page
// setup, ignored errors. A program may call the file damaged when they are swapped.
void SheetWriter::endSheet()
{
    // Kept for the workbook part, which is written after all sheets and gets m_sheets as a whole.
    m_sheets.back().lastRow = m_sheetRow;
    if (m_template) {
        m_block += m_template->sheetEnd(m_sheetRow);
        flushBlock(true);
        m_zip.endEntry();
        m_sheetOpen = false;
        return;
    }
    m_block += "</sheetData>";
    const bool table = m_table && !m_names.isEmpty();
    if (table) {
        m_block += "<autoFilter ref=\"A1:" + m_columnLetters[m_names.size() - 1]
            + std::to_string(std::max(1, m_sheetRow)) + "\"/>";
    }
    m_block += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
               "header=\"0.3\" footer=\"0.3\"/>";
    if (table) {
        double total = 0;
        for (const double w : m_widths) {
            total += w;
        }
        // Many columns read better across the page.
        m_block += total > kPortraitWidth
            ? "<pageSetup paperSize=\"9\" fitToWidth=\"1\" fitToHeight=\"0\" orientation=\"landscape\"/>"
            : "<pageSetup paperSize=\"9\" fitToWidth=\"1\" fitToHeight=\"0\" orientation=\"portrait\"/>";
    }
    if (!m_names.isEmpty()) {
        // Texts in text-formatted cells are meant as text: no "number stored
        // as text" marks over the written range.
        m_block += "<ignoredErrors><ignoredError sqref=\"A1:" + m_columnLetters[m_names.size() - 1]
            + std::to_string(m_sheetRow) + "\" numberStoredAsText=\"1\"/></ignoredErrors>";
    }
    m_block += "</worksheet>";
    flushBlock(true);
    m_zip.endEntry();
    m_sheetOpen = false;
}

// Keeps the row number as text, so that cellRef() can append it to each cell of the row without
// converting it again. It must run before the row's first cell.
void SheetWriter::beginRow()
{
    ++m_sheetRow;
    const auto end = std::to_chars(m_rowNumber, m_rowNumber + sizeof m_rowNumber, m_sheetRow).ptr;
    m_rowNumberSize = static_cast<std::size_t>(end - m_rowNumber);
    m_block += "<row r=\"";
    m_block.append(m_rowNumber, m_rowNumberSize);
    m_block += "\">";
}

void SheetWriter::writeHeaderRow()
{
    if (m_names.isEmpty()) {
        return;
    }
    beginRow();
    // While this is set, cellRef() takes the template's header styles and tableDate() leaves the
    // template's date columns alone. It has to be cleared before the first data row.
    m_inHeader = true;
    for (int c = 0; c < m_names.size(); ++c) {
        if (m_table) {
            // Bold on the light fill, texts only.
            cellRef(c, kHeaderStyle);
            if (m_names[c].isEmpty()) {
                m_block += "/>";
                continue;
            }
            m_block += isBlank(m_names[c].front().unicode()) || isBlank(m_names[c].back().unicode())
                ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                : " t=\"inlineStr\"><is><t>";
            appendEscaped(m_names[c]);
            m_block += "</t></is></c>";
        } else if (m_names[c].isEmpty()) {
            cellEmpty(c);
        } else {
            cellText(c, m_names[c]);
        }
    }
    m_inHeader = false;
    m_block += "</row>";
}

// Writes the start of a cell and leaves its tag open: the caller adds "/>" or its content. Column
// 2 of a sheet that starts at A, in row 12, gives "C12". With a template `style` is ignored and
// the template's own style for the column is used.
void SheetWriter::cellRef(int column, const char* style)
{
    m_block += "<c r=\"";
    m_block += m_columnLetters[static_cast<std::size_t>(column)];
    m_block.append(m_rowNumber, m_rowNumberSize);
    if (m_template) {
        // The template's style for the column; none: the sheet's default.
        const std::string& own
            = (m_inHeader ? m_headerStyles : m_cellStyles)[static_cast<std::size_t>(column)];
        m_block += '"';
        if (!own.empty()) {
            m_block += " s=\"";
            m_block += own;
            m_block += '"';
        }
        return;
    }
    m_block += "\" s=\"";
    m_block += style;
    m_block += '"';
}

// Writes the date as a serial number and returns true, or writes nothing and returns false, so
// that the caller can fall back to text. That happens in plain sheets, in template columns not
// meant for dates and for a date without a serial number.
bool SheetWriter::tableDate(int column, std::optional<double> serial, const char* style)
{
    const bool dates
        = m_table || (m_template && !m_inHeader && m_dateColumns[static_cast<std::size_t>(column)]);
    if (!dates || !serial) {
        return false;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *serial).ptr;
    cellRef(column, style);
    m_block += "><v>";
    m_block.append(buffer, static_cast<std::size_t>(end - buffer));
    m_block += "</v></c>";
    return true;
}

void SheetWriter::cellEmpty(int column)
{
    cellRef(column);
    m_block += "/>";
}

void SheetWriter::cellNumber(int column, double value)
{
    char buffer[32];
    // to_chars without a precision gives the shortest digits that read back as the same double, so
    // 0.1 stays 0.1.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    cellRef(column);
    m_block += "><v>";
    m_block.append(buffer, static_cast<std::size_t>(end - buffer));
    m_block += "</v></c>";
}

void SheetWriter::cellInteger(int column, std::int64_t value)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    cellRef(column);
    m_block += "><v>";
    m_block.append(buffer, static_cast<std::size_t>(end - buffer));
    m_block += "</v></c>";
}

// Copies `text` as it stands, without escaping or a mark for blanks at the ends. It is meant for
// digits, signs and hexadecimal letters made here; values from outside go through cellText() or
// cellUtf8().
void SheetWriter::cellAscii(int column, const char* text, std::size_t size)
{
    cellRef(column);
    m_block += " t=\"inlineStr\"><is><t>";
    m_block.append(text, size);
    m_block += "</t></is></c>";
}

void SheetWriter::textTooLong(int column, qsizetype units) const
{
    throw Error(ErrorKind::Workbook,
        QStringLiteral("セル %1%2 の文字列が長すぎます (%3 文字)。1 つのセルに入るのは %4 文字までです。")
            .arg(QString::fromStdString(m_columnLetters[static_cast<std::size_t>(column)]))
            .arg(m_sheetRow)
            .arg(number(units), number(kCellTextLimit)));
}

void SheetWriter::beginText(int column, bool blankAtAnEnd)
{
    cellRef(column);
    // Blanks at the ends are kept only when the text says so.
    m_block += blankAtAnEnd ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
}

void SheetWriter::cellText(int column, QStringView text)
{
    if (text.isEmpty()) {
        cellEmpty(column);
        return;
    }
    // Counted before escaping, in UTF-16 units: "&" is one here even though it takes five bytes in
    // the XML.
    if (text.size() > kCellTextLimit) {
        textTooLong(column, text.size());
    }
    beginText(column, isBlank(text.front().unicode()) || isBlank(text.back().unicode()));
    appendEscaped(text);
    m_block += "</t></is></c>";
}

void SheetWriter::cellUtf8(int column, std::string_view text)
{
    if (text.empty()) {
        cellEmpty(column);
        return;
    }
    // Looking at single bytes is enough: the bytes of a longer UTF-8 sequence are all 0x80 or
    // above and cannot be taken for a blank.
    beginText(
        column, isBlank(static_cast<char16_t>(text.front())) || isBlank(static_cast<char16_t>(text.back())));
    // The length in UTF-16 units is known only after the conversion, so the limit is tested here
    // and not ahead as in cellText().
    const qsizetype units = appendEscapedUtf8(text);
    if (units > kCellTextLimit) {
        textTooLong(column, units);
    }
    m_block += "</t></is></c>";
}

// Makes room for the worst case, writes through a bare pointer and cuts the block back to what was
// used. A text of 3 units takes 21 bytes for a moment. Nothing else may append to m_block in
// between, since that could move its memory away from `p`.
void SheetWriter::appendEscaped(QStringView text)
{
    const std::size_t start = m_block.size();
    // At most 7 bytes for one UTF-16 unit ("_" of an escape-like text).
    m_block.resize(start + static_cast<std::size_t>(text.size()) * 7);
    char* p = m_block.data() + start;
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            p = putAscii(p, s, n, i, m_replaced);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                // Both halves become one character of 4 bytes: D83D DE00 gives 0x10000 + (0x3D <<
                // 10) + 0x200 = U+1F600. The extra step of `i` passes over the second half, which
                // would otherwise count as a lone one.
                const char32_t u
                    = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                *p++ = static_cast<char>(0xF0 | (u >> 18));
                *p++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (u & 0x3F));
                ++i;
            } else {
                ++m_replaced; // a lone surrogate
                p = putReplacement(p);
            }
        } else if ((c >= 0xDC00 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            ++m_replaced;
            p = putReplacement(p);
        } else {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    m_block.resize(static_cast<std::size_t>(p - m_block.data()));
}

// Returns the length in UTF-16 units, so that both kinds of text meet the same limit. "a" and a
// 4-byte character are 5 bytes but 3 units. A replaced byte or sequence counts as one.
qsizetype SheetWriter::appendEscapedUtf8(std::string_view text)
{
    const std::size_t start = m_block.size();
    // At most 7 bytes for one byte ("_" of an escape-like text); a byte
    // that starts no valid sequence becomes the 3 bytes of U+FFFD.
    m_block.resize(start + text.size() * 7);
    char* p = m_block.data() + start;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const auto n = static_cast<qsizetype>(text.size());
    qsizetype units = 0;
    for (qsizetype i = 0; i < n;) {
        ++units;
        if (s[i] < 0x80) {
            p = putAscii(p, text.data(), n, i, m_replaced);
            ++i;
            continue;
        }
        const auto length = static_cast<qsizetype>(
            utf8SequenceAt(s + i, static_cast<std::size_t>(n - i)));
        // U+FFFE and U+FFFF are no characters to XML.
        const bool noCharacter = length == 3 && s[i] == 0xEF && s[i + 1] == 0xBF && s[i + 2] >= 0xBE;
        if (length == 0 || noCharacter) {
            ++m_replaced;
            p = putReplacement(p);
            // After an invalid byte the reading goes on at the very next one, so a valid character
            // behind it is kept.
            i += length == 0 ? 1 : length;
            continue;
        }
        std::memcpy(p, s + i, static_cast<std::size_t>(length));
        p += length;
        i += length;
        units += length == 4 ? 1 : 0; // a surrogate pair in UTF-16
    }
    m_block.resize(static_cast<std::size_t>(p - m_block.data()));
    return units;
}

void SheetWriter::cell(int column, const values::Value& value)
{
    std::visit(values::Overloaded {
                   [&](values::Null) { cellEmpty(column); },
                   [&](const QString& text) { cellText(column, text); },
                   [&](std::int64_t i) { cellWholeNumber(column, i); },
                   [&](double d) { cellByDigitRule(column, d); },
                   [&](const values::Decimal& d) { cellByDigitRule(column, d); },
                   [&](const values::Date& d) { cellDate(column, d); },
                   [&](const values::Time& t) { cellTime(column, t); },
                   [&](const values::Timestamp& t) { cellTimestamp(column, t); },
                   [&](const QByteArray& bytes) { cellBinary(column, bytes); },
               },
        value);
}

// Spreadsheet programs keep 15 significant digits, so a longer number would lose its last ones.
// 999,999,999,999,999 is written as a number, 1,000,000,000,000,000 as text; the same holds for
// negative values.
void SheetWriter::cellWholeNumber(int column, std::int64_t value)
{
    constexpr std::int64_t limit = 1'000'000'000'000'000; // 10^15: 16 digits and more stay text
    if (value > -limit && value < limit) {
        cellInteger(column, value);
        return;
    }
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    cellAscii(column, buffer, static_cast<std::size_t>(end - buffer));
}

// cellContent() decides between number and text; only the chosen member of its result is read.
void SheetWriter::cellByDigitRule(int column, const values::Value& value)
{
    const CellContent content = cellContent(value);
    if (content.kind == CellContent::Kind::Number) {
        cellNumber(column, content.number);
    } else {
        cellText(column, content.text);
    }
}

void SheetWriter::cellDate(int column, const values::Date& date)
{
    if (tableDate(column, serialOf(date), kDateStyle)) {
        return;
    }
    char buffer[32];
    const char* end = dateDigits(buffer, date.year, date.month, date.day);
    cellAscii(column, buffer, static_cast<std::size_t>(end - buffer));
}

void SheetWriter::cellTime(int column, const values::Time& time)
{
    char buffer[16];
    const char* end = timeDigits(buffer, time.hour, time.minute, time.second);
    cellAscii(column, buffer, static_cast<std::size_t>(end - buffer));
}

// In text form the fraction is added without trailing zeros, as in "2024/01/05 09:30:00.12". The
// blank stands inside the text, so cellAscii() needs no mark for it.
void SheetWriter::cellTimestamp(int column, const values::Timestamp& t)
{
    if (tableDate(column, serialOf(t), kTimestampStyle)) {
        return;
    }
    char buffer[64];
    char* p = dateDigits(buffer, t.year, t.month, t.day);
    *p++ = ' ';
    p = timeDigits(p, t.hour, t.minute, t.second);
    p = fractionDigits(p, t.fraction);
    cellAscii(column, buffer, static_cast<std::size_t>(p - buffer));
}

void SheetWriter::cellBinary(int column, const QByteArray& bytes)
{
    const QByteArray hex = bytes.toHex().toUpper();
    if (hex.isEmpty()) {
        // The limit applies to the digits and not to the bytes: at 32,767 characters, 16,383 bytes
        // still fit with 32,766 digits, and one byte more is too long. cellText() then throws with
        // the cell's position.
        cellEmpty(column);
    } else if (hex.size() > kCellTextLimit) {
        cellText(column, QString::fromLatin1(hex)); // says it is too long
    } else {
        cellAscii(column, hex.constData(), static_cast<std::size_t>(hex.size()));
    }
}

// The sheets come first because the other parts depend on them: their names, their count and their
// last rows are final only now. A table group that got no rows is opened here, so its header is
// still written. m_zip.finish() has to be the last call on either path, after the last entry has
// ended.
void SheetWriter::finish()
{
    if (m_startPending) {
        fitWidths({}, 0, 0);
        beginSheet();
    }
    if (m_sheetOpen) {
        endSheet();
    }
    if (m_template) {
        m_template->writeOtherParts(m_zip, m_sheetRow);
        m_zip.finish();
        return;
    }
    writePart("xl/workbook.xml", parts::workbook(m_sheets, m_table));
    writePart("xl/_rels/workbook.xml.rels", parts::workbookRelationships(m_sheetCount));
    writePart("xl/styles.xml", parts::styles(m_table));
    writePart("docProps/core.xml", parts::coreProperties(QDateTime::currentDateTimeUtc()));
    writePart("docProps/app.xml", parts::appProperties());
    writePart("_rels/.rels", parts::packageRelationships());
    writePart("[Content_Types].xml", parts::contentTypes(m_sheetCount));
    m_zip.finish();
}

} // namespace joken::spreadsheet
