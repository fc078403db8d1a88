#pragma once

#include "batch/BatchOptions.h"

namespace joken::batch {

// Takes --mail-to, --mail-from or --mail-on-failure at args[i] (and its
// value after it); false for any other argument. Throws joken::Error
// (Usage) for an address that may not be used.
bool takeMailOption(BatchOptions& options, const QStringList& args, qsizetype& i);

// Refuses mail options that make no sense together (Usage).
void checkMailOptions(const BatchOptions& options);

} // namespace joken::batch
