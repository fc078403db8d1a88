#pragma once

// Values that arrive as text but stand for numbers.

#include "platform/odbc/Odbc.h"

#include <string_view>

namespace joken::odbc::detail {

// A whole number that fits 64 bits becomes an integer, a longer one an exact
// Decimal, any other finite number a double; anything else stays text. Used for integer columns of
// databases whose columns may hold other values (SQLite), so "12.7" or
// "abc" in an INTEGER column arrive as they are stored.
FieldValue numberFromText(std::string_view ascii);
FieldValue numberFromText(const QString& text);

// An exact decimal ("-12.50", ".5") becomes Decimal; other text ("NaN",
// or anything a loosely typed database holds) stays text.
FieldValue decimalFromText(const QString& text);

} // namespace joken::odbc::detail
