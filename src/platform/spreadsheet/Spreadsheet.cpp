#include "platform/spreadsheet/Spreadsheet.h"

#include "platform/spreadsheet/CellContent.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/spreadsheet/XlsxText.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <cstdio>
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
    if (letters.isEmpty() || letters.size() > 3) {
        return 0;
    }
    int column = 0;
    for (const QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') {
            return 0;
        }
        column = column * 26 + (u - u'A' + 1);
    }
    return column;
}

bool parseCell(QStringView text, int& row, int& column)
{
    qsizetype split = 0;
    while (split < text.size() && text[split].isLetter()) {
        ++split;
    }
    column = parseColumn(text.left(split));
    bool ok = false;
    const QStringView digits = text.mid(split);
    row = digits.isEmpty() || !digits[0].isDigit() ? 0 : digits.toInt(&ok);
    return ok && column > 0 && row > 0;
}

} // namespace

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
    m_sheet->checkCell(m_row + rows, m_column + columns);
    m_sheet->checkCell(m_row + rows + m_rows - 1, m_column + columns + m_columns - 1);
    return Range(*m_sheet, m_row + rows, m_column + columns, m_rows, m_columns);
}

void Range::setNumberFormat(const QString& format)
{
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

Worksheet::Worksheet(Workbook& book, lxw_worksheet* sheet, int rowLimit)
    : m_book(&book)
    , m_sheet(sheet)
    , m_rowLimit(std::clamp(rowLimit, 1, kSheetRows))
{
}

Worksheet::~Worksheet() = default;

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
        worksheet_activate(m_sheet);
    }
}

void Worksheet::setColumnsFormat(int first, int last, const QString& format)
{
    if (m_book->isFinished()) {
        throw Error(ErrorKind::Workbook, QStringLiteral("ブックはすでに閉じられています。"));
    }
    lxw_format* cellFormat = m_book->numberFormat(format);
    const lxw_error error = worksheet_set_column(m_sheet, static_cast<lxw_col_t>(first - 1),
        static_cast<lxw_col_t>(last - 1), LXW_DEF_COL_WIDTH, cellFormat);
    if (error != LXW_NO_ERROR) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("列 %1 に表示形式を設定できません: %2")
                .arg(columnName(first), libraryError(error)));
    }
    if (m_columnFormats.size() < static_cast<std::size_t>(last)) {
        m_columnFormats.resize(static_cast<std::size_t>(last), nullptr);
    }
    for (int column = first; column <= last; ++column) {
        m_columnFormats[static_cast<std::size_t>(column - 1)] = cellFormat;
    }
}

void Worksheet::write(int row, int column, const Value& value)
{
    if (std::holds_alternative<Empty>(value)) {
        return;
    }
    if (m_book->isFinished()) {
        throw Error(ErrorKind::Workbook, QStringLiteral("ブックはすでに閉じられています。"));
    }
    if (row > m_rowLimit) {
        throw SheetFull(m_rowLimit, 0);
    }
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
    lxw_format* format = static_cast<std::size_t>(column) <= m_columnFormats.size()
        ? m_columnFormats[static_cast<std::size_t>(column - 1)]
        : nullptr;
    const auto r = static_cast<lxw_row_t>(row - 1);
    const auto c = static_cast<lxw_col_t>(column - 1);
    lxw_error error = LXW_NO_ERROR;
    switch (content.kind) {
    case CellContent::Kind::None:
        return;
    case CellContent::Kind::Number:
        error = worksheet_write_number(m_sheet, r, c, content.number, format);
        break;
    case CellContent::Kind::Text:
        if (content.text.isEmpty()) {
            // An empty text is an empty cell; with a format it still carries it.
            if (format == nullptr) {
                return;
            }
            error = worksheet_write_blank(m_sheet, r, c, format);
            break;
        }
        if (content.text.size() > kCellTextLimit) {
            throw Error(ErrorKind::Workbook,
                QStringLiteral(
                    "セル %1 の文字列が長すぎます (%2 文字)。1 つのセルに入るのは %3 文字までです。")
                    .arg(cellAddress(row, column), number(content.text.size()), number(kCellTextLimit)));
        }
        error = worksheet_write_string(m_sheet, r, c, m_text.utf8(content.text), format);
        m_hasText = true;
        break;
    }
    if (error != LXW_NO_ERROR) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("セル %1 に書き込めません: %2")
                .arg(cellAddress(row, column), libraryError(error)));
    }
    m_currentRow = row;
    m_usedRows = std::max(m_usedRows, row);
    m_usedColumns = std::max(m_usedColumns, column);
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

void Worksheet::finish()
{
    // Texts in text-formatted cells are meant as text: no "number stored as
    // text" marks on them.
    if (m_hasText) {
        const QByteArray used = (QStringLiteral("A1:") + cellAddress(m_usedRows, m_usedColumns)).toLatin1();
        worksheet_ignore_errors(m_sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, used.constData());
    }
    if (m_sheet->optimize_tmpfile != nullptr && ftello(m_sheet->optimize_tmpfile) > kZip64Threshold) {
        m_book->m_book->options.use_zip64 = LXW_TRUE;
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

    lxw_workbook_options libraryOptions {};
    libraryOptions.constant_memory = LXW_TRUE;
    libraryOptions.tmpdir = m_tmpdir.data();
    libraryOptions.use_zip64 = LXW_FALSE;
    m_book = workbook_new_opt(m_scratchName.constData(), &libraryOptions);
    lxw_worksheet* sheet = m_book != nullptr ? workbook_add_worksheet(m_book, nullptr) : nullptr;
    if (sheet == nullptr) {
        if (m_book != nullptr) {
            lxw_workbook_free(m_book);
            m_book = nullptr;
        }
        QFile::remove(m_scratch);
        throw Error(ErrorKind::Workbook,
            QStringLiteral("新しいブックを作成できません (フォルダー「%1」)。").arg(m_folder));
    }
    m_sheet.reset(new Worksheet(*this, sheet, options.sheetRows));
}

Workbook::~Workbook()
{
    if (m_book != nullptr) {
        // Dropped without being finished. The library's free leaves the
        // sheet's temporary file open, so it is closed here.
        if (m_sheet && m_sheet->m_sheet->optimize_tmpfile != nullptr) {
            std::fclose(m_sheet->m_sheet->optimize_tmpfile);
            m_sheet->m_sheet->optimize_tmpfile = nullptr;
        }
        lxw_workbook_free(m_book);
        QFile::remove(m_scratch);
    }
}

lxw_format* Workbook::numberFormat(const QString& format)
{
    for (const auto& [text, cellFormat] : m_formats) {
        if (text == format) {
            return cellFormat;
        }
    }
    lxw_format* cellFormat = workbook_add_format(m_book);
    if (cellFormat == nullptr) {
        throw Error(ErrorKind::Workbook, QStringLiteral("表示形式「%1」を作成できません。").arg(format));
    }
    if (format == QStringLiteral("@")) {
        format_set_num_format_index(cellFormat, kTextFormatIndex);
    } else {
        format_set_num_format(cellFormat, format.toUtf8().constData());
    }
    m_formats.emplace_back(format, cellFormat);
    return cellFormat;
}

void Workbook::finish()
{
    if (m_book == nullptr) {
        return;
    }
    m_sheet->finish();
    const lxw_error error = workbook_close(m_book); // frees the workbook, also on failure
    m_book = nullptr;
    if (error != LXW_NO_ERROR) {
        QFile::remove(m_scratch);
        throw Error(ErrorKind::Workbook,
            QStringLiteral("ブックのファイルを書き出せませんでした: %1").arg(libraryError(error)));
    }
    try {
        if (!m_options.outputPath.isEmpty()) {
            moveOver(m_scratch, m_options.outputPath);
            m_path = QFileInfo(m_options.outputPath).absoluteFilePath();
        } else {
            m_path = moveToFreeName(m_scratch, m_folder, m_baseName);
        }
    } catch (...) {
        QFile::remove(m_scratch);
        throw;
    }
}

// --- Workbooks -------------------------------------------------------------------

Workbook& Workbooks::Add()
{
    m_books.push_back(std::unique_ptr<Workbook>(new Workbook(m_options)));
    return *m_books.back();
}

// --- Application -----------------------------------------------------------------

Application::Application(ApplicationOptions options)
    : m_options(std::move(options))
    , m_workbooks(m_options)
{
}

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
            book->finish();
        }
    }
}

} // namespace joken::spreadsheet
