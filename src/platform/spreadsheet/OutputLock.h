#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

namespace joken::spreadsheet {

// Who is writing a named workbook. Two runs that write the same file (two
// scheduled runs that overlap, a run and the window) would otherwise each
// replace it in turn; the one that holds this lock writes, the other is
// told at once. The lock is an flock on a hidden file beside the workbook,
// ".joken-<name>.lock", removed when the lock is let go. A run that is
// killed lets go of the lock with its last open file and leaves the file,
// which the next run takes over.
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
    OutputLock(int fd, QByteArray path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }
    void release() noexcept;

    int m_fd = -1;
    QByteArray m_path; // the lock file, as the system names it
};

} // namespace joken::spreadsheet
