#include "platform/spreadsheet/OutputLock.h"

#include "platform/Error.h"
#include "platform/SystemError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace joken::spreadsheet {

QString OutputLock::lockPath(const QString& path)
{
    const QFileInfo target(path);
    QString name = target.fileName();
    // A long name with the prefix and suffix would pass the 255 bytes a name may have.
    if (name.toUtf8().size() > 200) {
        name = QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    return target.path() + QStringLiteral("/.joken-") + name + QStringLiteral(".lock");
}

std::optional<OutputLock> OutputLock::tryTake(const QString& path)
{
    const QString lock = lockPath(path);
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        const int error = errno;
        throw Error(ErrorKind::Workbook,
            QStringLiteral("ブックを書き込むためのロックファイルを作れません: %1: %2").arg(lock, systemErrorText(error)));
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return OutputLock(fd);
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
        return std::nullopt;
    }
    throw Error(ErrorKind::Workbook,
        QStringLiteral("ブックを書き込むためのロックを取れません: %1: %2").arg(lock, systemErrorText(error)));
}

OutputLock::OutputLock(OutputLock&& other) noexcept
    : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

OutputLock& OutputLock::operator=(OutputLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

OutputLock::~OutputLock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace joken::spreadsheet
