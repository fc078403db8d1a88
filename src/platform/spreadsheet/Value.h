#pragma once

// The values a cell can be given: the types a database column delivers, so
// that the sheet (not its caller) decides how each is kept.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

namespace joken::spreadsheet {

struct Empty // an element nobody assigned: the cell stays as it is
{
    bool operator==(const Empty&) const = default;
};
struct Decimal // exact numeric as text ("-12.50")
{
    QString text;
    bool operator==(const Decimal&) const = default;
};
struct Date
{
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
};
struct Time
{
    int hour = 0, minute = 0, second = 0;
    bool operator==(const Time&) const = default;
};
struct Timestamp
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint32_t fraction = 0; // nanoseconds
    bool operator==(const Timestamp&) const = default;
};

using Value = std::variant<Empty, QString, std::int64_t, double, Decimal, Date, Time, Timestamp, QByteArray>;

// A rows x columns block of values, every element Empty until assigned.
// Indexes are 0-based: (row within the block, column within the block).
class ValueArray
{
public:
    ValueArray(int rows, int columns);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    // An index outside the array throws joken::Error.
    Value& operator()(int row, int column);
    const Value& operator()(int row, int column) const;

    bool rowIsEmpty(int row) const;

private:
    std::size_t index(int row, int column) const;

    int m_rows;
    int m_columns;
    std::vector<Value> m_values;
};

} // namespace joken::spreadsheet
