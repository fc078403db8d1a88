#pragma once

#include "platform/odbc/Odbc.h"

#include <QString>
#include <optional>

namespace joken {

// PRINT.SQL holds one statement. Returns the 1-based line where a second
// statement starts: text after a ";" that is outside quotes and comments as
// the database reads them (PostgreSQL: '' doubled, E'' strings, dollar
// quotes, nested comments; MariaDB: backslash escapes, "#" comments). Where
// a reading is uncertain (MariaDB without backslash escapes, a database of
// another kind) every likely reading is tried, and a second statement that
// any of them sees counts. Nothing for one statement, with or without a
// closing ";".
std::optional<int> lineOfSecondStatement(const QString& sql, odbc::DatabaseKind database);

} // namespace joken
