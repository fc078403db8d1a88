#pragma once

// The columns of a result: how each is read (its C type), the buffers bound
// for a block of rows, and the conversion of a cell to a FieldValue.

#include "platform/odbc/Handles.h"
#include "platform/odbc/Odbc.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace joken::odbc::detail {

enum class ColumnKind {
    Integer, // SQL_C_SBIGINT
    IntegerText, // integer of a loosely typed database, read as text and parsed
    Floating, // SQL_C_DOUBLE
    Decimal, // exact numeric, read as its text
    Text, // SQL_C_WCHAR
    Date, // SQL_C_TYPE_DATE
    Time, // SQL_C_TYPE_TIME
    Timestamp, // SQL_C_TYPE_TIMESTAMP
    Binary, // SQL_C_BINARY
};

struct Column
{
    QString name;
    ColumnKind kind = ColumnKind::Text;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN elementBytes = 0; // bytes per row in the bound buffer
    // A number, date or timestamp column of a loosely typed database, bound
    // as text and converted here (convertBoundText), which is cheaper than
    // the driver's conversion; text that is not plainly of the type is read
    // again through the driver.
    bool boundAsText = false;
    std::vector<std::uint64_t> data; // rows x elementBytes, 8-byte aligned
    std::vector<SQLLEN> indicators; // one per row

    const std::byte* element(std::size_t row) const
    {
        return reinterpret_cast<const std::byte*>(data.data()) + row * static_cast<std::size_t>(elementBytes);
    }
    std::byte* element(std::size_t row)
    {
        return reinterpret_cast<std::byte*>(data.data()) + row * static_cast<std::size_t>(elementBytes);
    }
};

// How a column of this SQL type is read.
ColumnKind columnKindOf(SQLSMALLINT sqlType, bool looseTypes);

// Describes the result's columns and picks how each is read.
std::vector<Column> describeColumns(Statement& statement, bool looseTypes);

// Allocates buffers for `rows` rows and binds every column to them.
void bindColumns(Statement& statement, std::vector<Column>& columns, SQLULEN rows);

// True when the bound cell does not hold the whole value: text or binary
// longer than its buffer, or (for a loosely typed database) a Null that may
// be a value the driver could not convert to the column's type.
bool needsGetData(const Column& column, std::size_t row, bool looseTypes);

// Converts the bound text of a boundAsText cell that is not Null into the
// column's type, in place, so that boundValue() reads it. False, leaving the
// cell as it is, when the text is not plainly of the type (digits and
// punctuation only: "-1.5e3", "2024-01-31" of a real day, "2024-01-31 09:30",
// with ":SS" and ".fraction" or not) or not whole in its buffer: the driver
// then converts it as it would have (read with SQLGetData, as needsGetData()
// says).
bool convertBoundText(Column& column, std::size_t row);

// The value of a bound cell that needsGetData() did not take.
FieldValue boundValue(const Column& column, std::size_t row);

// The bound cell's text as the driver's UTF-8 bytes, whole (its length
// checked) but as they came: bytes that are no UTF-8 are left to the
// writer, which replaces and counts them. Nothing for Null. Only for a Text column read as SQL_C_CHAR whose cell
// needsGetData() did not take. Throws Error as boundValue() does.
std::optional<std::string_view> boundUtf8(const Column& column, std::size_t row);

// Reads the value of column `ordinal` (1-based) of the current row with
// SQLGetData: long text and binary in pieces, and for a loosely typed
// database a Null in a typed column again as text. On the UTF-8 path a byte
// that is no UTF-8 becomes U+FFFD, counted in `replaced`. Throws Error.
FieldValue readValue(
    Statement& statement, SQLUSMALLINT ordinal, const Column& column, bool looseTypes, qint64* replaced = nullptr);

// Reads a cell as text whatever its column's type: for a typed cell of a
// loosely typed database that came back Null from the bound read. Null only
// when the stored value is Null.
FieldValue readStoredText(Statement& statement, SQLUSMALLINT ordinal, qint64* replaced = nullptr);

} // namespace joken::odbc::detail
