#pragma once

#include "platform/odbc/Columns.h"
#include "platform/odbc/FirstRowWait.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/PreparedStatement.h"

#include <memory>
#include <utility>
#include <vector>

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
struct Cursor::Impl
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
    bool started = false; // next() was called
    bool eof = false;
    // Cells read with SQLGetData, by row * column count + column, ascending.
    std::vector<std::pair<std::size_t, FieldValue>> readCells;
    // Bytes that were no UTF-8 in those cells, made U+FFFD.
    qint64 replacedBytes = 0;
    // From the run until the first fetch has returned (declared after
    // `statement`, whose handle it refers to).
    std::unique_ptr<detail::FirstRowWait> firstRow;

    bool isOpen() const
    {
        return statement && statement->cursorRun() == run && statement->statement().alive();
    }
    void requireOpen() const
    {
        if (!isOpen()) {
            throw Error(ErrorKind::Usage, QStringLiteral("クエリの結果は閉じています。"));
        }
    }
    void requireRow() const
    {
        requireOpen();
        if (!started || eof) {
            throw Error(ErrorKind::Usage, QStringLiteral("クエリの結果に現在の行はありません。"));
        }
    }
    const detail::Column& column(int j) const
    {
        if (j < 0 || j >= static_cast<int>(columns.size())) {
            throw Error(ErrorKind::Usage,
                QStringLiteral("列 %1 はありません（列は %2 個です）。").arg(j + 1).arg(columns.size()));
        }
        return columns[static_cast<std::size_t>(j)];
    }

    void open(std::shared_ptr<detail::PreparedStatement> prepared, const std::vector<ParameterValue>& values);
    bool next();
    void setUpReading();
    void fetch();
    void readLeftoverCells();
    // The cell read again with SQLGetData, if it was.
    const FieldValue* readCell(int j) const;
    FieldValue value(int j) const;
    // A text column whose bound cells are the driver's UTF-8 bytes.
    bool boundAsUtf8(const detail::Column& c) const
    {
        return c.kind == detail::ColumnKind::Text && c.cType == SQL_C_CHAR && reading != Reading::CellByCell;
    }
    std::optional<std::string_view> utf8Text(int j) const;
    void readRow(CellReader& reader) const;
    void close() noexcept;
};

} // namespace joken::odbc
