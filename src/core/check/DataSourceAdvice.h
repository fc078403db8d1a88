#pragma once

#include "core/check/ReportCheck.h"
#include "platform/odbc/Odbc.h"

#include <QList>

namespace joken {

// What the data source's settings and driver mean for a long result: a
// setting that makes the driver read the whole result into memory before
// the first row (SQLite without StepAPI=1, psqlODBC without
// UseDeclareFetch=1, MariaDB's driver without NO_CACHE=1), named with the
// line to add; and the driver limits no setting lifts.
QList<CheckFinding> dataSourceAdvice(const odbc::Connection& connection, const QString& dataSource, int markerCount);

} // namespace joken
