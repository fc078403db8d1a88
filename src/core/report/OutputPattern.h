#pragma once

#include <QDateTime>
#include <QString>

namespace joken {

// A workbook name with date and time fields: "売上_{yyyyMMdd}.xlsx",
// "{yyyy-MM}/売上.xlsx". A field in braces is built from yyyy, MM, dd, HH,
// mm, ss and separators that are not Latin letters ("-", "_", ".", "/",
// "年"); "{{" and "}}" stand for a
// brace itself. Outside the braces every character is taken as it is.

// True when `pattern` holds at least one field.
bool hasDateFields(const QString& pattern);

// The pattern with its fields filled from `when`. Throws joken::Error
// (InvalidSetting) with a Japanese description for a Latin letter that is
// not a field, braces without a field's letters ("{}", "{1}"), an unclosed brace, a lone "}", or a field
// whose separators make a "." or ".." folder.
QString expandDateFields(const QString& pattern, const QDateTime& when);

// How far a name may reach.
enum class PatternReach {
    Anywhere, // a name given on the command line: absolute or relative to `base`
    InsideBase, // a name of MAIN.INI: relative, and never out of `base`
};

// The workbook path for `pattern` at `when`, relative names taken from
// `base`. With PatternReach::InsideBase an absolute name or one with a
// ".." folder is refused (InvalidSetting). Nothing is made on disk.
QString datedOutputPath(
    const QString& pattern, const QDateTime& when, const QString& base, PatternReach reach);

// Makes the missing folders above `path`. Throws joken::Error (Workbook,
// with `given` as the place's value) when one cannot be made.
void makeOutputFolders(const QString& path, const QString& given);

} // namespace joken
