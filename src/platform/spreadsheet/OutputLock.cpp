#include "platform/spreadsheet/OutputLock.h"

#include "platform/Error.h"
#include "platform/SystemError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace joken::spreadsheet {
namespace {

// The locked file is still the one at `path`: not removed by the run that
// held it before (which then leaves the name to a new file).
bool stillThere(int fd, const QByteArray& path)
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path.constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

QString OutputLock::lockPath(const QString& path)
{
    const QFileInfo target(path);
    QString name = target.fileName();
    // A long name with the prefix and suffix would pass the 255 bytes a name may have.
    if (name.toUtf8().size() > 200) {
        name = QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    return target.path() + QStringLiteral("/.joken-") + name + QStringLiteral(".lock");
}

std::optional<OutputLock> OutputLock::tryTake(const QString& path)
{
    const QString lock = lockPath(path);
    const QByteArray name = QFile::encodeName(lock);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            const int error = errno;
            throw Error(ErrorKind::Workbook,
                QStringLiteral("ブックを書き込むためのロックファイルを作れません: %1: %2")
                    .arg(lock, systemErrorText(error)));
        }
        int result = 0;
        do {
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        const int error = errno;
        if (result == 0 && stillThere(fd, name)) {
            return OutputLock(fd, name);
        }
        ::close(fd);
        if (result != 0 && error == EWOULDBLOCK) {
            return std::nullopt;
        }
        if (result != 0) {
            throw Error(ErrorKind::Workbook,
                QStringLiteral("ブックを書き込むためのロックを取れません: %1: %2")
                    .arg(lock, systemErrorText(error)));
        }
        // The run before removed the file as this one locked it: a new one.
    }
    throw Error(
        ErrorKind::Workbook, QStringLiteral("ブックを書き込むためのロックを取れません: %1").arg(lock));
}

OutputLock::OutputLock(OutputLock&& other) noexcept
    : m_fd(other.m_fd)
    , m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

OutputLock& OutputLock::operator=(OutputLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

OutputLock::~OutputLock()
{
    release();
}

void OutputLock::release() noexcept
{
    if (m_fd >= 0) {
        // Removed while still held: no other run holds this file meanwhile.
        ::unlink(m_path.constData());
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace joken::spreadsheet
