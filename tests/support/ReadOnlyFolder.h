#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace joken::test {

// A folder that takes no new files and no renames for this process, for as
// long as the object lives. Permission bits do not stop the super-user, so
// as root the folder is made immutable instead (the file system's flag,
// which binds root too). isReadOnly() is false, with why(), where neither
// works (root without the right to set the flag, a file system without it).
class ReadOnlyFolder
{
public:
    // An empty path: nothing is changed (for tables where only some rows need one).
    explicit ReadOnlyFolder(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        if (path.isEmpty()) {
            return;
        }
        if (::geteuid() != 0) {
            struct stat info
            {
            };
            if (::stat(m_path.constData(), &info) == 0 && ::chmod(m_path.constData(), 0555) == 0) {
                m_mode = info.st_mode & 07777;
                m_state = State::Chmod;
            } else {
                m_why = QStringLiteral("chmod: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            }
            return;
        }
        if (setImmutable(true)) {
            m_state = State::Immutable;
        } else {
            m_why = QStringLiteral("running as root, and the immutable flag cannot be set here: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    ~ReadOnlyFolder() { restore(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool isReadOnly() const { return m_state != State::None; }
    const QString& why() const { return m_why; }

    // Writable again (also done at the end of life).
    void restore()
    {
        if (m_state == State::Chmod) {
            ::chmod(m_path.constData(), m_mode);
        } else if (m_state == State::Immutable) {
            setImmutable(false);
        }
        m_state = State::None;
    }

private:
    enum class State { None, Chmod, Immutable };

    bool setImmutable(bool on) const
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int error = errno;
        ::close(fd);
        errno = error;
        return ok;
    }

    QByteArray m_path;
    State m_state = State::None;
    mode_t m_mode = 0;
    QString m_why;
};

} // namespace joken::test
