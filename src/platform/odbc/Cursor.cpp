/*
 * Runs a prepared statement and hands out its result row by row. open() executes it, describes the
 * columns and picks a way of reading that the driver supports; next() steps through the fetched
 * block and calls fetch() when it is used up. Cells that the bound buffers cannot give whole are
 * read right after each fetch into readCells, so value(), utf8Text() and readRow() look there
 * first and in the buffers second.
 */
#include "platform/odbc/Cursor.h"

#include <algorithm>

namespace joken::odbc {

void Cursor::Impl::open(
    std::shared_ptr<detail::PreparedStatement> prepared, const std::vector<ParameterValue>& values)
{
    statement = std::move(prepared);
    run = statement->execute(values);
    detail::Statement& st = statement->statement();
    looseTypes = statement->traits().looseColumnTypes;
    columns = detail::describeColumns(st, looseTypes);
    if (columns.empty()) {
        close();
        throw Error(ErrorKind::Database,
            QStringLiteral(
                "このクエリは結果の行を返しません。行を返す文（SELECT など）を指定してください。"));
    }
    setUpReading();
}

bool Cursor::Impl::next()
{
    requireOpen();
    if (eof) {
        return false;
    }
    // With 100 rows fetched, positions 0 to 98 just step on; at 99 the next block is fetched.
    if (started && position + 1 < fetched) {
        ++position;
        return true;
    }
    started = true;
    if (firstRow) {
        // Moved into a local so that the wait serves the first fetch only and is gone even when
        // that fetch throws.
        const std::unique_ptr<detail::FirstRowWait> wait = std::move(firstRow);
        wait->run([this] { fetch(); });
    } else {
        fetch();
    }
    return !eof;
}

void Cursor::Impl::setUpReading()
{
    detail::Statement& st = statement->statement();
    const SQLHSTMT h = st.handle();
    const detail::DriverTraits& traits = statement->traits();
    // Leftover cells need SQLGetData on bound columns: on any row of a block for BoundBlock, on a
    // single row for BoundRow. A driver that allows neither gets no bound buffers, and every cell
    // is read on its own.
    reading = traits.getDataInBlock ? Reading::BoundBlock
        : traits.getDataOnBound     ? Reading::BoundRow
                                    : Reading::CellByCell;
    rowsetSize = 1;
    if (reading == Reading::BoundBlock) {
        constexpr SQLULEN blockRows = 100;
        const SQLRETURN rc
            = SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows), 0);
        // The driver may put another size in place of the one asked for, so it is read back: the
        // status array and the column buffers are sized by it.
        SQLULEN granted = 1;
        if (SQL_SUCCEEDED(rc)
            && SQL_SUCCEEDED(SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr))) {
            rowsetSize = std::max<SQLULEN>(granted, 1);
        }
        if (rowsetSize == 1) {
            reading = Reading::BoundRow;
        }
    }
    // The driver keeps the addresses of rowStatus and fetched and writes to them on every fetch,
    // so neither may move while the statement is in use. The initial value differs from
    // SQL_ROW_ERROR, so an entry the driver leaves alone does not count as a failed row.
    rowStatus.assign(rowsetSize, SQL_ROW_NOROW);
    st.check(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0),
        QStringLiteral("結果を読み込む用意ができませんでした。"));
    st.check(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, rowStatus.data(), 0),
        QStringLiteral("結果を読み込む用意ができませんでした。"));
    if (reading != Reading::CellByCell) {
        detail::bindColumns(st, columns, rowsetSize);
    }
}

void Cursor::Impl::fetch()
{
    detail::Statement& st = statement->statement();
    position = 0;
    fetched = 0;
    // Keys count from the start of the block, so cells of the previous block would be taken for
    // cells of this one.
    readCells.clear();
    const SQLRETURN rc = SQLFetch(st.handle());
    if (rc == SQL_NO_DATA) {
        eof = true;
        statement->markReadToEnd();
        return;
    }
    st.check(rc, QStringLiteral("結果の行を読み込めませんでした。"));
    // SQLite's driver would give such a text cut at the NUL (SqliteRowWatch).
    if (const std::optional<QString> column = st.session()->takeSqliteColumnWithNul()) {
        throw Error(ErrorKind::Database,
            QStringLiteral("列「%1」の値に NUL 文字 (文字コード 0) が含まれています。SQLite のドライバーは"
                           "その文字から後を渡さないため、値が欠けないよう読み込みをやめました。"
                           "クエリで replace(%1, char(0), '') のように取り除いてください。")
                .arg(*column));
    }
    if (fetched == 0) { // a driver that does not count a single-row fetch
        fetched = 1;
    }
    eof = false;
    readLeftoverCells();
}

void Cursor::Impl::readLeftoverCells()
{
    detail::Statement& st = statement->statement();
    const std::size_t n = columns.size();
    for (std::size_t row = 0; row < fetched; ++row) {
        const bool rowFailed = rowStatus[row] == SQL_ROW_ERROR;
        // A single-row fetch is already on its row. In a block SQLSetPos has to select the row
        // before SQLGetData, which is done once per row and only when a cell needs it.
        bool positioned = rowsetSize == 1;
        for (std::size_t j = 0; j < n; ++j) {
            const detail::Column& c = columns[j];
            // Such a cell is read through SQLGetData without a look at its buffer or indicator,
            // which are not bound at all in CellByCell.
            const bool whole = reading == Reading::CellByCell || rowFailed;
            // Bound text that converts in place is done; text that does not convert goes on to the
            // driver's own conversion below. A Null takes the other branch, where needsGetData()
            // decides whether it must be read again.
            if (!whole && c.boundAsText && c.indicators[row] != SQL_NULL_DATA) {
                if (detail::convertBoundText(columns[j], row)) {
                    continue;
                }
            } else if (!whole && !detail::needsGetData(c, row, looseTypes)) {
                continue;
            }
            if (!positioned) {
                st.check(SQLSetPos(st.handle(), static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION,
                             SQL_LOCK_NO_CHANGE),
                    QStringLiteral("結果の行を読み込めませんでした。"));
                positioned = true;
            }
            const auto ordinal = static_cast<SQLUSMALLINT>(j + 1);
            FieldValue v = !whole && c.indicators[row] == SQL_NULL_DATA
                ? detail::readStoredText(st, ordinal, &replacedBytes)
                : detail::readValue(st, ordinal, c, looseTypes, &replacedBytes);
            // Rows and columns are visited in rising order, which keeps the keys sorted for
            // readCell(). With 3 columns, row 2 and column 1 give key 7.
            readCells.emplace_back(row * n + j, std::move(v));
        }
    }
}

// Finds the cell by binary search on its key; null means that the bound buffer holds the value.
const FieldValue* Cursor::Impl::readCell(int j) const
{
    if (readCells.empty()) {
        return nullptr;
    }
    const std::size_t key = position * columns.size() + static_cast<std::size_t>(j);
    const auto it = std::lower_bound(readCells.begin(), readCells.end(), key,
        [](const auto& cell, std::size_t k) { return cell.first < k; });
    return it != readCells.end() && it->first == key ? &it->second : nullptr;
}

FieldValue Cursor::Impl::value(int j) const
{
    const detail::Column& c = column(j);
    if (const FieldValue* v = readCell(j)) {
        return *v;
    }
    return detail::boundValue(c, position);
}

// An empty result does not prove a Null: it also stands for a column not bound as UTF-8 and for a
// cell held in readCells, and value() tells these apart.
std::optional<std::string_view> Cursor::Impl::utf8Text(int j) const
{
    const detail::Column& c = column(j);
    if (!boundAsUtf8(c) || readCell(j) != nullptr) {
        return std::nullopt;
    }
    return detail::boundUtf8(c, position);
}

// The reader has to copy what it keeps: a bound value is a temporary that ends with the call, and
// UTF-8 text is a view that does not outlast the block.
void Cursor::Impl::readRow(CellReader& reader) const
{
    static const FieldValue null = Null {};
    const bool anyRead = !readCells.empty();
    for (std::size_t j = 0; j < columns.size(); ++j) {
        const detail::Column& c = columns[j];
        if (const FieldValue* v = anyRead ? readCell(static_cast<int>(j)) : nullptr) {
            reader.valueCell(*v);
        } else if (boundAsUtf8(c)) {
            if (const std::optional<std::string_view> text = detail::boundUtf8(c, position)) {
                reader.utf8Cell(*text);
            } else {
                reader.valueCell(null);
            }
        } else {
            reader.valueCell(detail::boundValue(c, position));
        }
    }
}

void Cursor::Impl::close() noexcept
{
    firstRow.reset();
    // The cursor is closed before the buffers are cleared, because a fetch writes into them.
    if (isOpen()) {
        statement->closeCursor();
    }
    statement.reset();
    columns.clear();
    readCells.clear();
    rowStatus.clear();
    fetched = 0;
    eof = true;
}

Cursor::Cursor(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;

Cursor::~Cursor()
{
    close();
}

int Cursor::columnCount() const
{
    m_impl->requireOpen();
    return static_cast<int>(m_impl->columns.size());
}

QString Cursor::columnName(int column) const
{
    m_impl->requireOpen();
    return m_impl->column(column).name;
}

bool Cursor::next()
{
    return m_impl->next();
}

FieldValue Cursor::value(int column) const
{
    m_impl->requireRow();
    return m_impl->value(column);
}

std::optional<std::string_view> Cursor::utf8Text(int column) const
{
    m_impl->requireRow();
    return m_impl->utf8Text(column);
}

// Adds up over all fetches and counts only cells read through SQLGetData; bytes given out raw by
// utf8Text() are not included. A moved-from cursor reports 0.
qint64 Cursor::replacedBytes() const
{
    return m_impl ? m_impl->replacedBytes : 0;
}

void Cursor::readRow(CellReader& reader) const
{
    m_impl->requireRow();
    m_impl->readRow(reader);
}

void Cursor::close() noexcept
{
    if (m_impl) {
        m_impl->close();
    }
}

bool Cursor::isOpen() const
{
    return m_impl && m_impl->isOpen();
}

} // namespace joken::odbc
