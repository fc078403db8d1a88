#pragma once

// Rows on their way from the caller's thread to the sheet writer: each cell
// a record of one tag byte and its payload, packed one after the other into
// one buffer, so that a value costs a copy of its bytes and no allocation.
// Texts keep their own encoding (UTF-16 from a QString, UTF-8 as given) and
// are escaped only by the sheet writer.

#include "platform/values/Value.h"

#include <QStringView>
#include <string>
#include <string_view>

namespace joken::spreadsheet::records {

enum class Tag : char {
    Empty, // no cell (a column the row did not give)
    Null, // an empty cell that keeps the text style
    Text, // UTF-16
    Integer,
    Floating,
    Decimal, // UTF-16
    Date,
    Time,
    Timestamp,
    Binary,
    Utf8Text,
};

void putValue(std::string& out, const values::Value& value);
void putUtf8Text(std::string& out, std::string_view text);
void putEmpty(std::string& out);

// One record as read back. Texts and bytes point into the buffer.
struct Record
{
    Tag tag = Tag::Empty;
    QStringView text; // Text, Decimal
    std::string_view bytes; // Utf8Text, Binary
    values::Value fixed; // Integer, Floating, Date, Time, Timestamp
};

// Reads the record at `at` and moves `at` past it.
Record take(const std::string& in, std::size_t& at);

} // namespace joken::spreadsheet::records
