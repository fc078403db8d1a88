#pragma once

// Where a finished workbook goes: a file of its own in the user's documents
// folder, named after the report and the time it was made, never replacing a
// file that is already there.

#include <QDateTime>
#include <QString>

namespace joken::spreadsheet {

// The user's documents folder, or the home folder when there is none.
QString defaultOutputFolder();

// "<caption> YYYYMMDD-HHMMSS": characters that a file name cannot hold
// (/ \ : * ? " < > | and control characters) become "_", blanks and dots at
// either end are dropped, an empty caption gives "レポート", and a long one is
// shortened so that the whole file name stays within 255 bytes.
QString outputBaseName(const QString& caption, const QDateTime& when);

// A new empty hidden file in `folder` for the workbook to be written into
// before it gets its name. Throws joken::Error when the folder takes no file.
QString createScratchFile(const QString& folder);

// Moves `scratch` to "<folder>/<baseName>.xlsx", or to the first of
// "<baseName> (2).xlsx", "<baseName> (3).xlsx", ... that is free; an existing
// file is never replaced, even one made meanwhile by another program.
// Returns the new path; throws joken::Error.
QString moveToFreeName(const QString& scratch, const QString& folder, const QString& baseName);

// Moves `scratch` to `path`, replacing what is there.
void moveOver(const QString& scratch, const QString& path);

} // namespace joken::spreadsheet
