#pragma once

#include "core/check/ReportCheck.h"
#include "platform/odbc/Odbc.h"

#include <QList>
#include <QString>

namespace joken {

// What the report's login may do beyond reading, as PostgreSQL or MariaDB
// tells it on the check's connection (read-only statements in a read-only
// transaction of their own, rolled back). The read-only transaction a report
// runs in cannot stop a second connection (dblink, postgres_fdw) or a
// server-level right (a superuser, SUPER), so a login that can write is a
// warning ("login-can-write") naming what it can do. A probe the database
// refuses is a note ("login-rights-unknown"), never an error. Nothing for
// other databases. `connectIni` and `user` are where the findings point.
QList<CheckFinding> loginRightsFindings(
    odbc::Connection& connection, const QString& connectIni, const QString& user);

} // namespace joken
