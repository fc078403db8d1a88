#pragma once

// The names a spreadsheet program takes for a sheet.

#include <QString>
#include <optional>

namespace joken::spreadsheet {

// The longest sheet name (UTF-16 units).
inline constexpr qsizetype kSheetNameLimit = 31;

// What keeps `name` from being a sheet's name, in words for the report's
// author (empty, too long, a character out of []:*?/\, an apostrophe at
// either end, a control character, the reserved "History"); nothing when
// it may be one.
std::optional<QString> sheetNameProblem(const QString& name);

} // namespace joken::spreadsheet
