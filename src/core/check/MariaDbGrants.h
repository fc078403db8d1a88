#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace joken::check {

// What one line of MariaDB's SHOW GRANTS gives beyond reading.
struct GrantBeyondReading
{
    QString object; // as a person reads it: "表「sales.orders」", "データベース「sales」", "すべてのデータベース"
    QStringList rights; // "INSERT", "UPDATE (price)", "GRANT OPTION", in the line's order
    QString grantee; // the role (or PUBLIC) the line grants to; empty: the login itself
};

// The rights of a SHOW GRANTS line other than SELECT, USAGE and SHOW VIEW
// (at any level: global, database, table, column, routine, proxy), and WITH
// GRANT OPTION; nothing for a line that only reads, grants a role or is no
// GRANT. Only the privileges, the object and the grantee's name are read:
// the rest of the line (where MariaDB prints the password hash) is passed over.
std::optional<GrantBeyondReading> grantBeyondReading(const QString& line);

} // namespace joken::check
