#pragma once

#include "core/check/ReportCheck.h"
#include "core/report/WorkbookPlan.h"

namespace joken {

// The template workbook of [OUTPUT] TEMPLATE, when the plan has one: it
// exists in the report folder, is a workbook, has the sheet, and the start
// cell has room below. Each refusal is an error finding at the key to change.
void checkTemplate(CheckReport& report, const ReportRun& run, const WorkbookPlan& plan);

} // namespace joken
