#pragma once

#include "core/check/ReportCheck.h"
#include "platform/odbc/Odbc.h"

#include <QList>

namespace joken {

// What the data source's settings and driver mean for a long result: a
// setting that makes the driver read the whole result into memory before
// the first row (SQLite without StepAPI=1, psqlODBC without
// UseDeclareFetch=1, MariaDB's driver without NO_CACHE=1), named with the
// line to add; and a driver that reads every result whole whatever its
// settings. (The SQLite driver also reads a whole result when the query has
// markers: nearly every report has, so that limit is documented, not told.)
QList<CheckFinding> dataSourceAdvice(const odbc::Connection& connection, const QString& dataSource);

} // namespace joken
