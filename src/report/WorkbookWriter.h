#pragma once

#include "platform/odbc/Odbc.h"
#include "report/ReportHost.h"

namespace joken {

// Copies an open recordset into a new workbook and shows it. Every error is
// shown inside.
void WriteWorkbook(odbc::Recordset& recordset, ReportHost& host);

} // namespace joken
