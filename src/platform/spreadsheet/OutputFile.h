#pragma once

// Where a finished workbook goes: a file of its own in the user's documents
// folder, named after the report and the time it was made, never replacing a
// file that is already there; or a name the user gave, which only a regular
// file or a new name may be.
//
// A workbook is written into a hidden scratch file of the destination folder
// first (".joken-<16 hex digits>.xlsx.part"), which its writer holds locked
// (flock) for as long as it is open: a scratch file nobody holds was left by
// a run that was killed, and may be removed.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <utility>

namespace joken::spreadsheet {

// The user's documents folder, or the home folder when there is none.
QString defaultOutputFolder();

// "<caption> YYYYMMDD-HHMMSS": characters that a file name cannot hold
// (/ \ : * ? " < > | and control characters) become "_", blanks and dots at
// either end are dropped, an empty caption gives "レポート", and a long one is
// shortened so that the whole file name stays within 255 bytes.
QString outputBaseName(const QString& caption, const QDateTime& when);

// A name given for the workbook, as the kernel resolves it.
struct OutputName
{
    QString folder; // the folder part with its links and ".." resolved (realpath)
    QString path; // folder + "/" + the last name as given
    bool exists = false; // something (a file, or a link to one) is there now
};

// Resolves `given` (relative to the working folder) and checks that it may
// be written: a new name, or an existing regular file or link to one. A
// folder, a pipe, a device or a socket, also reached through a link, a name
// ending in "/", ".", "..", and a folder part that does not exist are refused
// with joken::Error (kind Workbook, place: the name as given).
OutputName resolveOutputName(const QString& given);

// What a message about a file being written names: the file asked for
// (`outputPath`, resolved), else the folder that gets a new name; never the
// hidden scratch file that is written first.
inline QString shownDestination(const QString& outputPath, const QString& folder)
{
    return outputPath.isEmpty() ? folder : outputPath;
}

// True when both paths exist and are one file (device and inode; links
// followed), such as a hard link and its original.
bool isSameFile(const QString& a, const QString& b);

// A scratch file: created new, open and locked for writing.
struct ScratchFile
{
    QString path;
    int fd = -1; // the caller closes it; closing releases the lock
};

// A new empty hidden scratch file in `folder`. Throws joken::Error when the
// folder takes no file.
ScratchFile createScratchFile(const QString& folder);

// Scratch files in `folder` that no running writer holds: left behind by a
// run that was killed. Sorted.
QStringList abandonedScratchFiles(const QString& folder);

// Removes those; returns the ones removed. Never throws: a file that cannot
// be removed is simply left.
QStringList removeAbandonedScratchFiles(const QString& folder);

// Moves `scratch` to "<folder>/<baseName>.xlsx", or to the first of
// "<baseName> (2).xlsx", "<baseName> (3).xlsx", ... that is free; an existing
// file is never replaced, even one made meanwhile by another program.
// Returns the new path; throws joken::Error.
QString moveToFreeName(const QString& scratch, const QString& folder, const QString& baseName,
    const QString& suffix = QStringLiteral(".xlsx"));

// The same for files that belong together: scratch file i goes to
// "<folder>/<baseName><suffix i>", all under the first "<baseName>",
// "<baseName> (2)", ... where every name is free. Returns the new paths in
// order; on a failure none of them is left.
QStringList moveAllToFreeNames(
    const QList<std::pair<QString, QString>>& scratches, const QString& folder, const QString& baseName);

// Moves `scratch` to `path` (from resolveOutputName), replacing a regular
// file or a link there (the link itself, never what it points to). Checked
// again just before: something that is no longer a regular file is refused.
void moveOver(const QString& scratch, const QString& path);

// Writes the folder's entries to the disk: a name just given to a finished
// file survives a crash. Best effort: a folder that cannot be opened is left.
void syncFolder(const QString& folder);

} // namespace joken::spreadsheet
