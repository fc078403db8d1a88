#pragma once

#include "core/report/ReportOutcome.h"

#include <QString>

namespace joken {

// One sentence on what a written report came to: how many rows went to
// which file, and over how many sheets when more than one ("1,234 行を
// /home/u/売上 20260401-101500.xlsx に書き出しました。"). A result without rows
// says so. Empty for every outcome other than Written.
QString writtenSummary(const ReportOutcome& outcome);

} // namespace joken
