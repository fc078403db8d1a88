// What a report author asks of the data source before the first run: the
// result a prepared statement would give, the tables there are, and the
// database product.

#include "platform/odbc/Columns.h"
#include "platform/odbc/Handles.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/PreparedStatement.h"
#include "platform/odbc/Wide.h"

#include <algorithm>
#include <array>

namespace joken::odbc {
namespace {

// Integers that are fetched as text still count as Integer here: the caller learns what the value
// is, not how it is read.
ValueType valueTypeOf(detail::ColumnKind kind)
{
    switch (kind) {
    case detail::ColumnKind::Integer:
    case detail::ColumnKind::IntegerText:
        return ValueType::Integer;
    case detail::ColumnKind::Floating:
        return ValueType::Floating;
    case detail::ColumnKind::Decimal:
        return ValueType::Decimal;
    case detail::ColumnKind::Text:
        return ValueType::Text;
    case detail::ColumnKind::Date:
        return ValueType::Date;
    case detail::ColumnKind::Time:
        return ValueType::Time;
    case detail::ColumnKind::Timestamp:
        return ValueType::Timestamp;
    case detail::ColumnKind::Binary:
        return ValueType::Binary;
    }
    return ValueType::Text;
}

// A text attribute of a result column; empty when the driver has none.
QString columnText(SQLHSTMT h, SQLUSMALLINT ordinal, SQLUSMALLINT field)
{
    std::array<SQLWCHAR, 256> buffer {};
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(
            h, ordinal, field, buffer.data(), static_cast<SQLSMALLINT>(sizeof buffer), &bytes, nullptr))) {
        return {};
    }
    // The driver counts bytes and a UTF-16 unit takes two, so 20 bytes are 10 units. When the text
    // was cut, the count can be that of the whole text; the clamp keeps it to the 255 units before
    // the terminator.
    const qsizetype units = std::clamp<qsizetype>(bytes / 2, 0, static_cast<qsizetype>(buffer.size()) - 1);
    const auto end = std::find(buffer.begin(), buffer.begin() + units, SQLWCHAR { 0 });
    return detail::fromWide(buffer.data(), end - buffer.begin());
}

// Column `ordinal` (1-based) of the current row as text; empty for Null.
QString cellText(detail::Statement& statement, SQLUSMALLINT ordinal)
{
    std::array<SQLWCHAR, 512> buffer {};
    SQLLEN indicator = 0;
    // check() lets SQL_SUCCESS_WITH_INFO pass, so a value longer than the buffer is cut short and
    // does not fail the whole list.
    statement.check(SQLGetData(statement.handle(), ordinal, SQL_C_WCHAR, buffer.data(),
                        static_cast<SQLLEN>(sizeof buffer), &indicator),
        QStringLiteral("テーブルの一覧を読めませんでした。"));
    // Any negative indicator gives empty text, also SQL_NO_TOTAL, where the driver cannot tell the
    // length.
    if (indicator == SQL_NULL_DATA || indicator < 0) {
        return {};
    }
    // The indicator gives the length before cutting: 2000 bytes are 1000 units, of which the
    // buffer holds 511 and a terminator.
    const qsizetype units = std::min<qsizetype>(
        static_cast<qsizetype>(indicator) / 2, static_cast<qsizetype>(buffer.size()) - 1);
    return detail::fromWide(buffer.data(), units);
}

} // namespace

// Works on the prepared statement without running it. describeColumns() gives the number of
// columns and their names; each column is then described once more for the raw SQL type, size,
// digits and nullability.
std::vector<ResultColumn> Statement::resultColumns()
{
    if (!isUsable()) {
        throw Error(ErrorKind::Usage,
            QStringLiteral("クエリの接続は閉じられています。接続し直してから準備し直してください。"));
    }
    detail::Statement& statement = m_prepared->statement();
    const bool loose = m_prepared->traits().looseColumnTypes;
    const std::vector<detail::Column> described = detail::describeColumns(statement, loose);
    std::vector<ResultColumn> columns;
    columns.reserve(described.size());
    const SQLHSTMT h = statement.handle();
    for (std::size_t i = 0; i < described.size(); ++i) {
        const auto ordinal = static_cast<SQLUSMALLINT>(i + 1);
        ResultColumn column;
        column.name = described[i].name;
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
        // The name is already known from describeColumns(). A longer name is merely reported as
        // cut (SQL_SUCCESS_WITH_INFO), which check() accepts.
        std::array<SQLWCHAR, 2> ignored {};
        SQLSMALLINT nameLength = 0;
        statement.check(SQLDescribeColW(h, ordinal, ignored.data(), static_cast<SQLSMALLINT>(ignored.size()),
                            &nameLength, &sqlType, &size, &digits, &nullable),
            QStringLiteral("結果の列 %1 を調べられませんでした。").arg(ordinal));
        column.sqlType = sqlType;
        column.size = size;
        column.decimalDigits = digits;
        // A driver that cannot tell (SQL_NULLABLE_UNKNOWN) makes the column nullable, so only a
        // definite "no nulls" rules Null out.
        column.nullable = nullable != SQL_NO_NULLS;
        column.typeName = columnText(h, ordinal, SQL_DESC_TYPE_NAME);
        column.valueType = valueTypeOf(detail::columnKindOf(sqlType, loose));
        columns.push_back(std::move(column));
    }
    return columns;
}

// Lists tables and views through a catalog query on a statement of its own, whose destructor frees
// the handle also when a step throws.
std::vector<TableName> Connection::tables()
{
    if (!isOpen()) {
        throw Error(ErrorKind::Usage, QStringLiteral("データベースに接続していません。"));
    }
    detail::Statement statement(m_session);
    static const QString kAll = QStringLiteral("%");
    static const QString kTypes = QStringLiteral("TABLE,VIEW");
    // The null catalog and schema do not narrow the search, and "%" matches every table name.
    statement.check(SQLTablesW(statement.handle(), nullptr, 0, nullptr, 0, detail::wideArgument(kAll),
                        detail::shortLength(kAll), detail::wideArgument(kTypes), detail::shortLength(kTypes)),
        QStringLiteral("テーブルの一覧を読めませんでした。"));
    std::vector<TableName> tables;
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement.handle());
        // SQL_NO_DATA is no success code, so it has to be caught before check(), which would throw
        // at the normal end of the list.
        if (rc == SQL_NO_DATA) {
            break;
        }
        statement.check(rc, QStringLiteral("テーブルの一覧を読めませんでした。"));
        TableName table;
        // Columns 2, 3 and 4 of the SQLTables result are schema, name and type. They are read in
        // ascending order, since a driver may refuse SQLGetData for an earlier column.
        table.schema = cellText(statement, 2);
        table.name = cellText(statement, 3);
        // Upper case without blanks, so that the sort below recognizes "TABLE" however the driver
        // writes it.
        table.type = cellText(statement, 4).trimmed().toUpper();
        if (!table.name.isEmpty()) {
            tables.push_back(std::move(table));
        }
    }
    // Tables come before everything else, and the stable sort keeps the driver's order within both
    // groups: view A, table B, table C becomes B, C, A.
    std::stable_sort(tables.begin(), tables.end(), [](const TableName& a, const TableName& b) {
        return (a.type == QLatin1String("TABLE")) > (b.type == QLatin1String("TABLE"));
    });
    return tables;
}

QString Connection::databaseProduct() const
{
    return driverInfo(SQL_DBMS_NAME);
}

DatabaseKind Connection::databaseKind() const
{
    if (!isOpen()) {
        throw Error(ErrorKind::Usage, QStringLiteral("データベースに接続していません。"));
    }
    // Set by readTraits() while connecting, so this asks the driver nothing.
    return m_session->traits().database;
}

int parameterLimit(DatabaseKind database)
{
    switch (database) {
    case DatabaseKind::Sqlite:
        return 32766; // SQLite's own limit of markers in a statement
    // 7498 parameters take 29,992 bytes, which leaves 8 of the 30,000 for the rest of the message.
    case DatabaseKind::Postgres:
        // libpq (15) takes a statement's description of its parameters only
        // up to 30,000 bytes, 4 a parameter: "lost synchronization with
        // server" beyond, and psqlODBC crashed at 40,000.
        return 7498;
    case DatabaseKind::MariaDb:
        return 32767;
    case DatabaseKind::Other:
        break;
    }
    return 32767; // ODBC counts a statement's markers in a signed 16-bit number
}

QString Connection::driverFile() const
{
    return driverInfo(SQL_DRIVER_NAME);
}

QString Connection::driverVersion() const
{
    return driverInfo(SQL_DRIVER_VER);
}

// Gives empty text when the driver does not answer the item; only a closed connection throws.
QString Connection::driverInfo(unsigned short item) const
{
    if (!isOpen()) {
        throw Error(ErrorKind::Usage, QStringLiteral("データベースに接続していません。"));
    }
    return detail::infoText(m_session->handle(), item);
}

} // namespace joken::odbc
