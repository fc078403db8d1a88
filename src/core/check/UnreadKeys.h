#pragma once

#include "core/check/MainIniChecker.h"

#include <optional>

namespace joken::check {

// Sections nobody reads: usually a typing mistake, or a count too small.
void checkSections(MainIniChecker& ini, std::optional<int> tabCount, std::optional<int> controlCount);

// Keys nobody reads (usually a typing mistake) and keys written twice in a
// section (only the first counts), in the sections the window reads.
void checkKeys(MainIniChecker& ini, const QHash<QString, std::pair<QString, int>>& controlTypes);

} // namespace joken::check
