#pragma once

#include "batch/BatchOptions.h"
#include "batch/RunRecord.h"

namespace joken::batch {

// Whether a run that ended with `exitStatus` sends a mail: the workbook
// once written, the errors of a failure with --mail-on-failure. A run
// stopped by a signal sends none.
bool mailDue(const BatchOptions& options, int exitStatus);

// Builds the mail of the run and hands it to the system's mail command.
// Throws joken::Error (File) when it cannot; `stopRequested` gives
// it up.
void mailResult(const BatchOptions& options, const RunRecord& record, int exitStatus,
    const std::function<bool()>& stopRequested);

} // namespace joken::batch
