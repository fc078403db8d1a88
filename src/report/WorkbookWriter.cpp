#include "report/WorkbookWriter.h"

// Placeholder: lands with the workbook writer.
namespace joken {
void WriteWorkbook(odbc::Recordset&, ReportHost&) {}
} // namespace joken
