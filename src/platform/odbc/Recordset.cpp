#include "platform/odbc/Columns.h"
#include "platform/odbc/Internals.h"

#include <algorithm>

namespace joken::odbc {

// Reading a result.
//
// Every column is bound to a buffer sized for ordinary values, and the
// driver fills a whole rowset per SQLFetch: 100 rows where the driver can
// also hand out single cells of such a block (SQLSetPos + SQLGetData; the
// PostgreSQL driver can), else one row per fetch (the SQLite driver). Cells
// the buffers cannot hold in full - text or binary longer than the buffer,
// and Nulls of a loosely typed database that may be unconverted values - are
// read once more with SQLGetData right after the fetch and kept aside.
// Drivers that cannot read bound columns with SQLGetData get no bindings and
// every cell is read that way, one row per fetch. The layer thus holds one
// rowset at a time, whatever the size of the result.
struct Recordset::Impl
{
    enum class Reading { BoundBlock, BoundRow, CellByCell };

    std::shared_ptr<detail::PreparedStatement> statement;
    std::uint64_t run = 0;
    std::vector<detail::Column> columns;
    bool looseTypes = false;
    Reading reading = Reading::BoundRow;
    SQLULEN rowsetSize = 1;
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> rowStatus;
    std::size_t position = 0; // row within the rowset
    bool eof = true;
    // Cells read with SQLGetData, by row * column count + column, ascending.
    std::vector<std::pair<std::size_t, FieldValue>> readCells;

    bool isOpen() const
    {
        return statement && statement->cursorRun() == run && statement->statement().alive();
    }
    void requireOpen() const
    {
        if (!isOpen()) {
            throw Error(QStringLiteral("レコードセットは閉じています。"));
        }
    }
    void requireRow() const
    {
        requireOpen();
        if (eof) {
            throw Error(QStringLiteral("レコードセットの終わりに達しているため、現在の行はありません。"));
        }
    }
    const detail::Column& column(int j) const
    {
        if (j < 0 || j >= static_cast<int>(columns.size())) {
            throw Error(QStringLiteral("フィールド %1 はありません（フィールドは %2 個です）。")
                            .arg(j)
                            .arg(columns.size()));
        }
        return columns[static_cast<std::size_t>(j)];
    }

    void open(Command& command);
    void setUpReading();
    void fetch();
    void readLeftoverCells();
    FieldValue value(int j) const;
    void close() noexcept;
};

void Recordset::Impl::open(Command& command)
{
    statement = command.impl().execute(run);
    detail::Statement& st = statement->statement();
    looseTypes = statement->traits().looseColumnTypes;
    columns = detail::describeColumns(st, looseTypes);
    if (columns.empty()) {
        close();
        throw Error(QStringLiteral(
            "このクエリは結果の行を返しません。行を返す文（SELECT など）を指定してください。"));
    }
    setUpReading();
    fetch();
}

void Recordset::Impl::setUpReading()
{
    detail::Statement& st = statement->statement();
    const SQLHSTMT h = st.handle();
    const detail::DriverTraits& traits = statement->traits();
    reading = traits.getDataInBlock ? Reading::BoundBlock
        : traits.getDataOnBound     ? Reading::BoundRow
                                    : Reading::CellByCell;
    rowsetSize = 1;
    if (reading == Reading::BoundBlock) {
        constexpr SQLULEN blockRows = 100;
        const SQLRETURN rc
            = SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows), 0);
        SQLULEN granted = 1;
        if (SQL_SUCCEEDED(rc)
            && SQL_SUCCEEDED(SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr))) {
            rowsetSize = std::max<SQLULEN>(granted, 1);
        }
        if (rowsetSize == 1) {
            reading = Reading::BoundRow;
        }
    }
    rowStatus.assign(rowsetSize, SQL_ROW_NOROW);
    st.check(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0),
        QStringLiteral("結果を読み込む用意ができませんでした。"));
    st.check(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, rowStatus.data(), 0),
        QStringLiteral("結果を読み込む用意ができませんでした。"));
    if (reading != Reading::CellByCell) {
        detail::bindColumns(st, columns, rowsetSize);
    }
}

void Recordset::Impl::fetch()
{
    detail::Statement& st = statement->statement();
    position = 0;
    fetched = 0;
    readCells.clear();
    const SQLRETURN rc = SQLFetch(st.handle());
    if (rc == SQL_NO_DATA) {
        eof = true;
        statement->markReadToEnd();
        return;
    }
    st.check(rc, QStringLiteral("結果の行を読み込めませんでした。"));
    if (fetched == 0) { // a driver that does not count a single-row fetch
        fetched = 1;
    }
    eof = false;
    readLeftoverCells();
}

void Recordset::Impl::readLeftoverCells()
{
    detail::Statement& st = statement->statement();
    const std::size_t n = columns.size();
    for (std::size_t row = 0; row < fetched; ++row) {
        const bool rowFailed = rowStatus[row] == SQL_ROW_ERROR;
        bool positioned = rowsetSize == 1;
        for (std::size_t j = 0; j < n; ++j) {
            const detail::Column& c = columns[j];
            const bool whole = reading == Reading::CellByCell || rowFailed;
            if (!whole && !detail::needsGetData(c, row, looseTypes)) {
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
                ? detail::readStoredText(st, ordinal)
                : detail::readValue(st, ordinal, c, looseTypes);
            readCells.emplace_back(row * n + j, std::move(v));
        }
    }
}

FieldValue Recordset::Impl::value(int j) const
{
    const detail::Column& c = column(j);
    if (!readCells.empty()) {
        const std::size_t key = position * columns.size() + static_cast<std::size_t>(j);
        const auto it = std::lower_bound(readCells.begin(), readCells.end(), key,
            [](const auto& cell, std::size_t k) { return cell.first < k; });
        if (it != readCells.end() && it->first == key) {
            return it->second;
        }
    }
    return detail::boundValue(c, position);
}

void Recordset::Impl::close() noexcept
{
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

Recordset::Recordset()
    : m_impl(std::make_unique<Impl>())
{
}

Recordset::~Recordset()
{
    m_impl->close();
}

void Recordset::setCursorType(int)
{
}
void Recordset::setLockType(int)
{
}

void Recordset::Open(Command& command)
{
    if (m_impl->isOpen()) {
        throw Error(QStringLiteral("レコードセットはすでに開いています。"));
    }
    try {
        m_impl->open(command);
    } catch (...) {
        m_impl->close();
        throw;
    }
}

bool Recordset::Eof() const
{
    m_impl->requireOpen();
    return m_impl->eof;
}

void Recordset::MoveNext()
{
    m_impl->requireRow();
    if (++m_impl->position < m_impl->fetched) {
        return;
    }
    m_impl->fetch();
}

void Recordset::Close()
{
    m_impl->close();
}

bool Recordset::IsOpen() const
{
    return m_impl->isOpen();
}

int FieldCollection::Count() const
{
    const Recordset::Impl& impl = m_recordset->impl();
    impl.requireOpen();
    return static_cast<int>(impl.columns.size());
}

Field FieldCollection::operator()(int j) const
{
    return Field(*m_recordset, j);
}

QString Field::Name() const
{
    const Recordset::Impl& impl = m_recordset->impl();
    impl.requireOpen();
    return impl.column(m_ordinal).name;
}

FieldValue Field::Value() const
{
    const Recordset::Impl& impl = m_recordset->impl();
    impl.requireRow();
    return impl.value(m_ordinal);
}

} // namespace joken::odbc
