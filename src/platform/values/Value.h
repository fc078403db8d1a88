#pragma once

// A value as a database column delivers it and as a cell takes it, in its
// own type. The data access (platform/odbc) hands these out and the workbook
// (platform/spreadsheet) writes them, so that neither knows the other and
// nothing converts between them on the way.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <variant>

namespace joken::values {

struct Null
{
    bool operator==(const Null&) const = default;
};
struct Decimal // exact numeric, kept as the driver's text ("-12.50")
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

using Value = std::variant<Null, std::int64_t, double, Decimal, QString, Date, Time, Timestamp, QByteArray>;

// For std::visit over a Value: one lambda per alternative.
template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};

} // namespace joken::values
