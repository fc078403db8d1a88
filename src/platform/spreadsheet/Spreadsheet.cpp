/*
 * Records the cells of one sheet in an unlinked temporary file as they come, then replays them
 * through libxlsxwriter to make the .xlsx file. A Range holds just a position and a size; its
 * setters lead to Worksheet::write, which checks a cell and appends it to that file, or to
 * setColumnsFormat, which notes a format for later. setVisible(true) calls finish on the
 * workbooks, where writeFile replays formats and cells into a scratch file that is then moved to
 * its final name. Rows have to come from the top down, and formats before the cells that should
 * carry them.
 */
#include "platform/spreadsheet/Spreadsheet.h"

#include "platform/spreadsheet/CellContent.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/spreadsheet/XlsxText.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <xlsxwriter.h>

namespace joken::spreadsheet {
namespace {

// The text format is the spreadsheet's built-in format 49 ("@").
constexpr int kTextFormatIndex = 49;
// A sheet larger than this (its XML before compression) needs the zip
// container's 64-bit extensions.
constexpr long long kZip64Threshold = 4'000'000'000LL;
// The most characters a cell holds.
constexpr qsizetype kCellTextLimit = 32'767;

QString number(qint64 n)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(n);
}

// One written cell as kept until the workbook file is made; a text's UTF-8
// bytes follow it.
struct CellRecord
{
    enum Kind : std::int32_t { Number, Text, Blank };
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::int32_t format = -1; // index into the workbook's formats; -1: General
    Kind kind = Number;
    std::int32_t textBytes = 0;
    double number = 0;
};

// Bounds on the sheet's XML, to tell whether the zip container needs its
// 64-bit extensions: a row's tags with the largest numbers, a cell's tags
// with the largest address and style and its number in the longest form.
constexpr long long kRowXmlBytes = 64;
constexpr long long kCellXmlBytes = 96;

// At least the bytes of a cell's XML: its text escaped ("&" grows to 5 bytes,
// "<" and ">" to 4, a control character to 7, "_xHHHH_" is already escaped).
long long cellXmlBytes(const char* text)
{
    // The text is null for a number or a blank, which cost the fixed part alone. "a<b" counts 96 +
    // 1 + 4 + 1 = 102.
    long long bytes = kCellXmlBytes;
    if (text != nullptr) {
        for (const char* p = text; *p != '\0'; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            bytes += c == '&' ? 5 : (c == '<' || c == '>') ? 4 : c < 0x20 ? 7 : 1;
        }
    }
    return bytes;
}

// A new file in `folder` that is gone as soon as it is closed (also when the
// program ends without closing it); null when the folder takes no file.
std::FILE* openUnlinkedFile(const QString& folder)
{
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.joken-cells-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return nullptr;
    }
    ::unlink(name.constData());
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

QString libraryError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

QString cellAddress(int row, int column)
{
    return columnName(column) + QString::number(row);
}

// Column letters of an address ("AB12" -> 28); 0 when invalid.
int parseColumn(QStringView letters)
{
    // Three letters reach 18278 ("ZZZ"), past the last column, so the result may still be off the
    // sheet; checkCell refuses that later.
    if (letters.isEmpty() || letters.size() > 3) {
        return 0;
    }
    int column = 0;
    for (const QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') {
            return 0;
        }
        // Base 26 with digits 1 to 26 and no zero: for "AB", 0 * 26 + 1 = 1, then 1 * 26 + 2 = 28.
        column = column * 26 + (u - u'A' + 1);
    }
    return column;
}

// Splits "AB12" at its first non-letter into column and row. On failure row and column may hold
// partial results, so callers go by the return value.
bool parseCell(QStringView text, int& row, int& column)
{
    qsizetype split = 0;
    while (split < text.size() && text[split].isLetter()) {
        ++split;
    }
    column = parseColumn(text.left(split));
    bool ok = false;
    const QStringView digits = text.mid(split);
    // toInt would accept a sign, so "A+5" is stopped by asking for a digit first. A number too
    // large for int leaves ok false.
    row = digits.isEmpty() || !digits[0].isDigit() ? 0 : digits.toInt(&ok);
    return ok && column > 0 && row > 0;
}

} // namespace

QString columnName(int column)
{
    QString name;
    while (column > 0) {
        // Taking 1 off first makes up for the missing zero digit: 28 gives 27 % 26 = 1 ("B"), then
        // 27 / 26 = 1 gives "A", so "AB"; 26 gives 25 ("Z") and ends. A column of 0 or less gives
        // an empty name.
        const int digit = (column - 1) % 26;
        name.prepend(QChar(u'A' + digit));
        column = (column - 1) / 26;
    }
    return name;
}

// --- SheetFull ---------------------------------------------------------------

SheetFull::SheetFull(int lastRow, int rowsWritten)
    : Error(ErrorKind::SheetFull,
        QStringLiteral("ワークシートの最終行 (%1 行目) を超えるため、これ以上の行は書き込めません。")
            .arg(number(lastRow)))
    , m_rowsWritten(rowsWritten)
{
}

// --- Range ---------------------------------------------------------------------

Range::Range(Worksheet& sheet, int row, int column, int rows, int columns)
    : m_sheet(&sheet)
    , m_row(row)
    , m_column(column)
    , m_rows(rows)
    , m_columns(columns)
{
}

QString Range::Address() const
{
    const QString first = cellAddress(m_row, m_column);
    if (m_rows == 1 && m_columns == 1) {
        return first;
    }
    return first + QLatin1Char(':') + cellAddress(m_row + m_rows - 1, m_column + m_columns - 1);
}

Range Range::Offset(int rows, int columns) const
{
    // Both corners of the moved range are checked, as the first can be on the sheet while the last
    // is past its right edge. Moving A2:C3 by (1, 1) checks B3 and D4.
    m_sheet->checkCell(m_row + rows, m_column + columns);
    m_sheet->checkCell(m_row + rows + m_rows - 1, m_column + columns + m_columns - 1);
    return Range(*m_sheet, m_row + rows, m_column + columns, m_rows, m_columns);
}

void Range::setNumberFormat(const QString& format)
{
    // Whole columns are told by starting in row 1 and being RowLimit rows high, which is how
    // Worksheet::Columns makes them.
    if (m_row != 1 || m_rows != m_sheet->RowLimit()) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("表示形式は列全体にだけ設定できます (セル範囲 %1)。").arg(Address()));
    }
    m_sheet->setColumnsFormat(m_column, m_column + m_columns - 1, format);
}

void Range::setValue(const Value& value)
{
    m_sheet->fill(*this, value);
}

void Range::setValue(const ValueArray& values)
{
    m_sheet->writeBlock(*this, values);
}

// --- Worksheet -----------------------------------------------------------------

Worksheet::Worksheet(Workbook& book, std::FILE* cells, int rowLimit)
    : m_book(&book)
    , m_cells(cells)
    , m_rowLimit(std::clamp(rowLimit, 1, kSheetRows))
{
}

Worksheet::~Worksheet()
{
    std::fclose(m_cells);
}

void Worksheet::checkCell(int row, int column) const
{
    // Rows below the last one may be named; writing a value there fails.
    if (row < 1 || column < 1 || column > kSheetColumns) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("セルの位置 (%1 行目, %2 列目) がワークシートの範囲外です。")
                .arg(row)
                .arg(column));
    }
}

Range Worksheet::Range(const QString& address)
{
    const QString text = address.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    int row1 = 0, column1 = 0, row2 = 0, column2 = 0;
    // Without a colon the address is one cell; otherwise both halves must parse. In "A1:B2:C3" the
    // second half is "B2:C3", whose row part is no number, so it fails.
    const bool ok = colon < 0 ? parseCell(text, row1, column1)
                              : parseCell(QStringView(text).left(colon), row1, column1)
            && parseCell(QStringView(text).mid(colon + 1), row2, column2);
    if (!ok) {
        throw Error(ErrorKind::Workbook, QStringLiteral("セル範囲「%1」が正しくありません。").arg(address));
    }
    if (colon < 0) {
        return Cells(row1, column1);
    }
    return Range(Cells(row1, column1), Cells(row2, column2));
}

Range Worksheet::Range(const spreadsheet::Range& first, const spreadsheet::Range& second)
{
    if (&first.Parent() != this || &second.Parent() != this) {
        throw Error(ErrorKind::Workbook, QStringLiteral("別のワークシートのセルでセル範囲は作れません。"));
    }
    // The corners may come in any order: "B3:A1" gives top 1, left 1, bottom 3 and right 2, hence
    // A1:B3.
    const int top = std::min(first.Row(), second.Row());
    const int left = std::min(first.Column(), second.Column());
    const int bottom = std::max(first.Row() + first.RowCount(), second.Row() + second.RowCount()) - 1;
    const int right
        = std::max(first.Column() + first.ColumnCount(), second.Column() + second.ColumnCount()) - 1;
    return spreadsheet::Range(*this, top, left, bottom - top + 1, right - left + 1);
}

Range Worksheet::Cells(int row, int column)
{
    checkCell(row, column);
    return spreadsheet::Range(*this, row, column, 1, 1);
}

Range Worksheet::Columns(int column)
{
    checkCell(1, column);
    return spreadsheet::Range(*this, 1, column, m_rowLimit, 1);
}

void Worksheet::Activate()
{
    if (!m_book->isFinished()) {
        m_activated = true;
    }
}

void Worksheet::setColumnsFormat(int first, int last, const QString& format)
{
    if (m_book->isFinished()) {
        throw Error(ErrorKind::Workbook, QStringLiteral("ブックはすでに閉じられています。"));
    }
    // The format is kept twice: m_columnsFormats is replayed for the columns themselves in
    // writeFile, while m_columnFormats is looked up for each cell written from now on. Cells
    // recorded earlier keep the format they had.
    const int cellFormat = m_book->numberFormat(format);
    m_columnsFormats.push_back({ first, last, cellFormat });
    if (m_columnFormats.size() < static_cast<std::size_t>(last)) {
        m_columnFormats.resize(static_cast<std::size_t>(last), -1);
    }
    for (int column = first; column <= last; ++column) {
        m_columnFormats[static_cast<std::size_t>(column - 1)] = cellFormat;
    }
}

void Worksheet::write(int row, int column, const Value& value)
{
    // Comes before the other checks, so an Empty is accepted at any row, even on a finished
    // workbook.
    if (std::holds_alternative<Empty>(value)) {
        return;
    }
    if (m_book->isFinished()) {
        throw Error(ErrorKind::Workbook, QStringLiteral("ブックはすでに閉じられています。"));
    }
    // fill and writeBlock test the row themselves first, since they know how many rows went in;
    // here that count is 0.
    if (row > m_rowLimit) {
        throw SheetFull(m_rowLimit, 0);
    }
    // writeFile replays the records in order, and libxlsxwriter's constant_memory mode has given
    // up a row once a later one starts. Cells of the current row may still come, in any column
    // order.
    if (row < m_currentRow) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("セル %1 には書き込めません: ワークシートは上の行から順に書き込みます (%2 "
                           "行目まで書き込み済み)。")
                .arg(cellAddress(row, column))
                .arg(m_currentRow));
    }
    const CellContent content = cellContent(value);
    // Every cell carries its column's format itself, like the cells of a
    // column formatted in the spreadsheet program.
    CellRecord cell;
    cell.row = row;
    cell.column = column;
    cell.format = static_cast<std::size_t>(column) <= m_columnFormats.size()
        ? m_columnFormats[static_cast<std::size_t>(column - 1)]
        : -1;
    const char* text = nullptr;
    switch (content.kind) {
    case CellContent::Kind::None:
        return;
    case CellContent::Kind::Number:
        cell.kind = CellRecord::Number;
        cell.number = content.number;
        break;
    case CellContent::Kind::Text:
        if (content.text.isEmpty()) {
            // An empty text is an empty cell; with a format it still carries it.
            if (cell.format < 0) {
                return;
            }
            cell.kind = CellRecord::Blank;
            break;
        }
        if (content.text.size() > kCellTextLimit) {
            throw Error(ErrorKind::Workbook,
                QStringLiteral(
                    "セル %1 の文字列が長すぎます (%2 文字)。1 つのセルに入るのは %3 文字までです。")
                    .arg(cellAddress(row, column), number(content.text.size()), number(kCellTextLimit)));
        }
        text = m_text.utf8(content.text);
        cell.kind = CellRecord::Text;
        cell.textBytes = static_cast<std::int32_t>(std::strlen(text));
        break;
    }
    // The record goes first and its text straight after; writeFile relies on this order, taking
    // textBytes from the record to know how far to read.
    record(&cell, sizeof cell);
    if (text != nullptr) {
        record(text, static_cast<std::size_t>(cell.textBytes));
        m_hasText = true;
    }
    // Rows come in ascending order, so a row other than the last used one is new and its tags are
    // counted once. Three numbers in one row add 64 + 3 * 96 = 352.
    if (row != m_usedRows) {
        m_xmlBytes += kRowXmlBytes;
    }
    m_xmlBytes += cellXmlBytes(text);
    m_currentRow = row;
    m_usedRows = std::max(m_usedRows, row);
    m_usedColumns = std::max(m_usedColumns, column);
}

void Worksheet::record(const void* data, std::size_t size)
{
    if (std::fwrite(data, 1, size, m_cells) != size) {
        throw Error(ErrorKind::Workbook, QStringLiteral("ブックの一時ファイルに書き込めません (フォルダー「%1」): %2")
                        .arg(m_book->m_folder, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

void Worksheet::fill(const spreadsheet::Range& range, const Value& value)
{
    for (int i = 0; i < range.RowCount(); ++i) {
        if (range.Row() + i > m_rowLimit && !std::holds_alternative<Empty>(value)) {
            throw SheetFull(m_rowLimit, i);
        }
        for (int j = 0; j < range.ColumnCount(); ++j) {
            write(range.Row() + i, range.Column() + j, value);
        }
    }
}

void Worksheet::writeBlock(const spreadsheet::Range& range, const ValueArray& values)
{
    // Checked before the first write, so a block of the wrong shape leaves no cells behind.
    if (values.rows() != range.RowCount() || values.columns() != range.ColumnCount()) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("値の配列 (%1 行 × %2 列) がセル範囲 %3 の大きさと合いません。")
                .arg(values.rows())
                .arg(values.columns())
                .arg(range.Address()));
    }
    for (int i = 0; i < values.rows(); ++i) {
        const int row = range.Row() + i;
        if (row > m_rowLimit) {
            // Rows with nothing in them may reach past the end; a value may not.
            for (int k = i; k < values.rows(); ++k) {
                // With a limit of 10 and a block of 4 rows from row 9, i is 2 at row 11: rows 9
                // and 10 are written, and a value in either of the last two rows raises SheetFull
                // with 2 rows written.
                if (!values.rowIsEmpty(k)) {
                    throw SheetFull(m_rowLimit, i);
                }
            }
            return;
        }
        for (int j = 0; j < values.columns(); ++j) {
            write(row, range.Column() + j, values(i, j));
        }
    }
}

// --- Workbook --------------------------------------------------------------------

Workbook::Workbook(const ApplicationOptions& options)
    : m_options(options)
{
    const QDateTime now = QDateTime::currentDateTime();
    m_folder = !options.outputPath.isEmpty() ? QFileInfo(options.outputPath).absolutePath()
        : !options.folder.isEmpty()          ? options.folder
                                             : defaultOutputFolder();
    m_baseName = outputBaseName(options.caption, now);
    m_scratch = createScratchFile(m_folder);
    m_scratchName = QFile::encodeName(m_scratch);
    // Sheet data waits in the destination folder, not in a /tmp that may live in memory.
    m_tmpdir = QFile::encodeName(m_folder);

    std::FILE* cells = openUnlinkedFile(m_folder);
    if (cells == nullptr) {
        // The destructor does not run for a constructor that throws, so the scratch file has to be
        // removed here.
        QFile::remove(m_scratch);
        throw Error(ErrorKind::Workbook,
            QStringLiteral("新しいブックを作成できません (フォルダー「%1」)。").arg(m_folder));
    }
    m_sheet.reset(new Worksheet(*this, cells, options.sheetRows));
}

Workbook::~Workbook()
{
    if (!m_finished) {
        QFile::remove(m_scratch); // dropped without being finished
    }
}

int Workbook::numberFormat(const QString& format)
{
    // Formats are only appended, so an index handed out stays valid, and writeFile makes the
    // library's formats in the same order to let the index find them.
    for (std::size_t i = 0; i < m_formats.size(); ++i) {
        if (m_formats[i] == format) {
            return static_cast<int>(i);
        }
    }
    m_formats.push_back(format);
    return static_cast<int>(m_formats.size() - 1);
}

void Workbook::finish()
{
    if (m_finished) {
        return;
    }
    // Set before the work starts: a failed workbook counts as finished, takes no more cells and is
    // not tried again.
    m_finished = true;
    try {
        // The file is written in full under its scratch name before the move, so an existing file
        // at outputPath stays as it is while the writing can still fail.
        writeFile();
        if (!m_options.outputPath.isEmpty()) {
            moveOver(m_scratch, m_options.outputPath);
            m_path = QFileInfo(m_options.outputPath).absoluteFilePath();
        } else {
            m_path = moveToFreeName(m_scratch, m_folder, m_baseName);
        }
    } catch (...) {
        // The destructor skips finished workbooks, so after an error the scratch file has to go
        // here.
        QFile::remove(m_scratch);
        throw;
    }
}

// The .xlsx file from the recorded cells, written by libxlsxwriter through
// its public interface only.
void Workbook::writeFile()
{
    Worksheet& recorded = *m_sheet;
    // The stream was written and is now read: C requires a flush or a reposition between the two,
    // and fflush also brings out write errors that were still held back in the buffer.
    if (std::fflush(recorded.m_cells) != 0 || std::fseek(recorded.m_cells, 0, SEEK_SET) != 0) {
        throw Error(ErrorKind::Workbook, QStringLiteral("ブックの一時ファイルを読み込めません: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }

    lxw_workbook_options libraryOptions {};
    libraryOptions.constant_memory = LXW_TRUE;
    // Sheet data waits in the destination folder, not in a /tmp that may live in memory.
    libraryOptions.tmpdir = m_tmpdir.data();
    // A sheet of 4 GB or more needs the zip container's 64-bit extensions;
    // smaller workbooks go without them, as spreadsheet programs expect.
    libraryOptions.use_zip64 = recorded.m_xmlBytes > kZip64Threshold ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(m_scratchName.constData(), &libraryOptions);
    if (book == nullptr) {
        throw Error(ErrorKind::Workbook, QStringLiteral("新しいブックを作成できません (フォルダー「%1」)。").arg(m_folder));
    }
    // Closing also frees the library's workbook: every way out closes it.
    struct Closer
    {
        lxw_workbook* book;
        ~Closer()
        {
            if (book != nullptr) {
                workbook_close(book);
            }
        }
    } closer { book };

    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    std::vector<lxw_format*> formats;
    for (const QString& text : m_formats) {
        lxw_format* format = workbook_add_format(book);
        if (format == nullptr) {
            throw Error(ErrorKind::Workbook, QStringLiteral("表示形式「%1」を作成できません。").arg(text));
        }
        if (text == QStringLiteral("@")) {
            format_set_num_format_index(format, kTextFormatIndex);
        } else {
            format_set_num_format(format, text.toUtf8().constData());
        }
        formats.push_back(format);
    }
    if (sheet == nullptr) {
        throw Error(ErrorKind::Workbook, QStringLiteral("新しいブックを作成できません (フォルダー「%1」)。").arg(m_folder));
    }
    for (const Worksheet::ColumnsFormat& columns : recorded.m_columnsFormats) {
        // Replayed in the order set, so that a later format for a column replaces an earlier one,
        // as in m_columnFormats. This formats the columns' untouched cells; written ones bring
        // their own.
        const lxw_error error = worksheet_set_column(sheet, static_cast<lxw_col_t>(columns.first - 1),
            static_cast<lxw_col_t>(columns.last - 1), LXW_DEF_COL_WIDTH,
            formats[static_cast<std::size_t>(columns.format)]);
        if (error != LXW_NO_ERROR) {
            throw Error(ErrorKind::Workbook, QStringLiteral("列 %1 に表示形式を設定できません: %2")
                            .arg(columnName(columns.first), libraryError(error)));
        }
    }
    if (recorded.m_activated) {
        worksheet_activate(sheet);
    }

    CellRecord cell;
    std::string text;
    // Ends at the end of the file and at a read error alike; the ferror check after the loop tells
    // them apart.
    while (std::fread(&cell, sizeof cell, 1, recorded.m_cells) == 1) {
        lxw_format* format = cell.format < 0 ? nullptr : formats[static_cast<std::size_t>(cell.format)];
        const auto r = static_cast<lxw_row_t>(cell.row - 1);
        const auto c = static_cast<lxw_col_t>(cell.column - 1);
        lxw_error error = LXW_NO_ERROR;
        switch (cell.kind) {
        case CellRecord::Number:
            error = worksheet_write_number(sheet, r, c, cell.number, format);
            break;
        case CellRecord::Blank:
            error = worksheet_write_blank(sheet, r, c, format);
            break;
        case CellRecord::Text:
            text.resize(static_cast<std::size_t>(cell.textBytes));
            if (std::fread(text.data(), 1, text.size(), recorded.m_cells) != text.size()) {
                throw Error(ErrorKind::Workbook, QStringLiteral("ブックの一時ファイルを読み込めません。"));
            }
            error = worksheet_write_string(sheet, r, c, text.c_str(), format);
            break;
        }
        if (error != LXW_NO_ERROR) {
            throw Error(ErrorKind::Workbook, QStringLiteral("セル %1 に書き込めません: %2")
                            .arg(cellAddress(cell.row, cell.column), libraryError(error)));
        }
    }
    if (std::ferror(recorded.m_cells)) {
        throw Error(ErrorKind::Workbook, QStringLiteral("ブックの一時ファイルを読み込めません。"));
    }

    // Texts in text-formatted cells are meant as text: no "number stored as
    // text" marks on them.
    if (recorded.m_hasText) {
        // m_hasText means at least one cell was recorded, so both numbers are 1 or more and the
        // address is valid. 101 rows and 8 columns give "A1:H101".
        const QByteArray used
            = (QStringLiteral("A1:") + cellAddress(recorded.m_usedRows, recorded.m_usedColumns)).toLatin1();
        worksheet_ignore_errors(sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, used.constData());
    }

    // Given up before the close, so that the throw below does not close the workbook a second
    // time.
    closer.book = nullptr;
    // Closing is what puts the .xlsx file together, so its error has to be checked before finish
    // moves the file.
    const lxw_error error = workbook_close(book); // frees the workbook, also on failure
    if (error != LXW_NO_ERROR) {
        throw Error(ErrorKind::Workbook, QStringLiteral("ブックのファイルを書き出せませんでした: %1").arg(libraryError(error)));
    }
}

// --- Workbooks -------------------------------------------------------------------

Workbook& Workbooks::Add()
{
    // The books are held by pointer, so a reference returned earlier stays valid when the vector
    // grows. When the constructor throws, no book is added.
    m_books.push_back(std::unique_ptr<Workbook>(new Workbook(m_options)));
    return *m_books.back();
}

// --- Application -----------------------------------------------------------------

Application::Application(ApplicationOptions options)
    : m_options(std::move(options))
    , m_workbooks(m_options)
{
}

// Members go in reverse order of declaration: the workbooks, which refer to m_options, before
// m_options itself.
Application::~Application() = default;

void Application::setVisible(bool visible)
{
    if (!visible) {
        m_visible = false; // a finished workbook stays as it is
        return;
    }
    m_visible = true;
    // Each workbook is finished once; making the application visible again
    // only finishes workbooks added since.
    for (const auto& book : m_workbooks.m_books) {
        if (!book->isFinished()) {
            // An error leaves the loop: the workbooks after this one stay unfinished until the
            // next call, which passes over the failed one.
            book->finish();
        }
    }
}

} // namespace joken::spreadsheet
