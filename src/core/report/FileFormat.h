#pragma once

#include "core/report/WorkbookPlan.h"
#include "core/report/WorkbookWriter.h"

namespace joken {

// Settles what a run writes. A choice the front end made stays; else a
// file name given ending in .csv or .xlsx (any case) decides the format,
// else MAIN.INI's FORMAT=; the encoding is the front end's, else ENCODING=.
void chooseFileFormat(WorkbookOptions& target, const WorkbookPlan& plan);

} // namespace joken
