#include "report/PrintReport.h"

// Placeholder: Print does nothing until the report work lands.
namespace joken {
void PrintReport(ConditionView&, ReportHost&) {}
} // namespace joken
