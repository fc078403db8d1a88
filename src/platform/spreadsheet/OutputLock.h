#pragma once

#include <QString>
#include <optional>

namespace joken::spreadsheet {

// Who is writing a named workbook. Two runs that write the same file (two
// scheduled runs that overlap, a run and the window) would otherwise each
// replace it in turn; the one that holds this lock writes, the other is
// told at once. The lock is an flock on a hidden file beside the workbook,
// ".joken-<name>.lock", which stays (removing it would let a third run lock
// a new file while the second still holds the old one). A run that is
// killed lets go of it with its last open file.
class OutputLock
{
public:
    // The lock for writing `path`, or nothing when another run holds it.
    // Throws joken::Error (Workbook) when the lock file cannot be made.
    static std::optional<OutputLock> tryTake(const QString& path);
    // The lock file of a workbook path.
    static QString lockPath(const QString& path);

    OutputLock(OutputLock&& other) noexcept;
    OutputLock& operator=(OutputLock&& other) noexcept;
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
    ~OutputLock(); // lets go

private:
    explicit OutputLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

} // namespace joken::spreadsheet
