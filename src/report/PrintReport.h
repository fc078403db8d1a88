#pragma once

#include "conditions/ConditionView.h"
#include "report/ReportHost.h"

namespace joken {

// The Print command. Shows every problem itself.
void PrintReport(ConditionView& conditions, ReportHost& host);

} // namespace joken
