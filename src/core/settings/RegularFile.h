#pragma once

#include <QByteArray>
#include <QString>

namespace joken {

// The result of reading a whole file. A path that names no regular file
// (missing, a directory, a pipe, a device) is NotFound: a pipe or device is
// never opened, so a read cannot hang on one.
//
// A symbolic link is followed only when its owner also owns the file it
// leads to, or is root (ForeignLink otherwise): a report folder's author
// cannot make a run by another user read that user's files, whose
// contents would then show in error messages.
struct FileReadResult
{
    enum class Status { Ok, NotFound, CannotProbe, CannotOpen, CannotRead, ForeignLink };
    Status status = Status::NotFound;
    QByteArray bytes;
    int error = 0; // errno of the failure
};

FileReadResult readRegularFile(const QString& path);

// True when the path names a regular file that can be opened for reading
// (by the rule above for links).
bool canOpenRegularFile(const QString& path);

// What a path is as a place to write a settings file: nothing there yet, a
// regular file (not a link to one), or something that must not be written
// through (a symbolic link, a folder, a device, a pipe, a socket).
enum class WriteTarget { Missing, RegularFile, Link, Other, Unknown };
WriteTarget writeTargetOf(const QString& path);

// A Japanese description of a failure of readRegularFile, naming the file.
QString describeReadFailure(const FileReadResult& result, const QString& path);

} // namespace joken
