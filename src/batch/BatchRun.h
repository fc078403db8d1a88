#pragma once

#include "batch/BatchOptions.h"

#include <cstdio>

namespace joken::batch {

// Exit statuses of joken-batch.
enum ExitStatus {
    kWritten = 0,
    kCheckFailed = 1, // --check: the report cannot run
    kBadArguments = 2,
    kConditionRefused = 3,
    kConnectionFailed = 4,
    kQueryFailed = 5,
    kWorkbookFailed = 6,
    kNotSaved = 7, // --new: the report was made, but the password could not be kept
    kBusy = 8, // another run is writing the same file; nothing ran
    kMailFailed = 9, // written, but the mail could not be handed over (the file stays)
    // Stopped by a signal: 128 + its number (SIGINT 130, SIGTERM 143), no file left.
    kInterrupted = 128,
};

// Runs one report without a window. Messages go to standard error, the
// written file's path to standard output, and with --json one JSON line of
// the result last (docs/run-result.md).
// `arguments` as the process got them (without the program name); each
// must be UTF-8.
int runBatch(const QList<QByteArray>& arguments);

} // namespace joken::batch
