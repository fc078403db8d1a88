/*
 * Reads whole files through POSIX calls and judges which paths may be read or written. A read
 * probes the path with stat(), checks who owns a link, opens the file and then compares the
 * descriptor with the probe; canOpenRegularFile() takes the same steps without reading the
 * content. writeTargetOf() stands apart, as it uses lstat() and opens nothing. No state is kept
 * between calls, so an answer describes the path at that moment. Read failures come back as a
 * status, with an errno where one applies, for describeReadFailure() to put into words.
 */
#include "core/settings/RegularFile.h"

#include "platform/SystemError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace joken {
namespace {

// Closes the descriptor on every way out.
class Descriptor
{
public:
    // Takes ownership of fd. The -1 of a failed open() is accepted too, and the destructor leaves
    // it alone.
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same number twice, and by the second time it could belong to another
    // open file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString reason(int error)
{
    // Reading: a missing part of the path is a missing file.
    return error == ENOENT || error == ENOTDIR ? QStringLiteral("ファイルが見つかりません。") : systemErrorText(error);
}

// A link whose owner (not root) does not own what it leads to. `target` is
// what stat() found at the path.
bool isForeignLink(const QByteArray& name, const struct stat& target)
{
    struct stat link
    {
    };
    // A link of uid 1000 to a file of uid 1001 is foreign; a link of uid 1000 to a file of uid
    // 1000, or a link of uid 0 to any file, is not.
    return ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != 0
        && link.st_uid != target.st_uid;
}

// The file opened is the one judged: not swapped since the probe.
bool isSameFile(const struct stat& probed, const struct stat& opened)
{
    // Both numbers are needed, because an inode number is unique only within its device.
    return probed.st_dev == opened.st_dev && probed.st_ino == opened.st_ino;
}

} // namespace

// The result starts as NotFound, and the early returns that set no status rely on that.
FileReadResult readRegularFile(const QString& path)
{
    FileReadResult result;
    if (path.isEmpty()) {
        return result;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::stat(name.constData(), &info) != 0) {
        const int error = errno;
        // Errors such as EACCES on a parent folder do not tell whether the file exists. They need
        // their own status, because rewriteProfile() may create a new file on NotFound.
        if (error != ENOENT && error != ENOTDIR) {
            result.status = FileReadResult::Status::CannotProbe;
            result.error = error;
        }
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        return result;
    }
    if (isForeignLink(name, info)) {
        result.status = FileReadResult::Status::ForeignLink;
        return result;
    }
    // Non-blocking, so that a file swapped for a pipe since the probe cannot
    // hold the program; checked again on the open descriptor.
    Descriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        result.status = FileReadResult::Status::CannotOpen;
        result.error = errno;
        return result;
    }
    // fstat() overwrites info, so the probe's answer is kept for the comparison.
    const struct stat probed = info;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return result;
    }
    if (!isSameFile(probed, info)) {
        result.status = FileReadResult::Status::CannotOpen;
        // No call has failed at this point, so the error number is set here rather than taken from
        // errno.
        result.error = EAGAIN;
        return result;
    }
    QByteArray bytes;
    // The size serves only to reserve memory. The loop reads until read() returns 0, so a file
    // that has grown, or one under /proc that reports size 0, is still read to its end.
    if (info.st_size > 0) {
        bytes.reserve(static_cast<qsizetype>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            // A signal interrupted the call before it delivered data, so repeating it loses
            // nothing.
            if (errno == EINTR) {
                continue;
            }
            // What was read so far is dropped: result.bytes is filled only together with Ok.
            result.status = FileReadResult::Status::CannotRead;
            result.error = errno;
            return result;
        }
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
    result.status = FileReadResult::Status::Ok;
    result.bytes = std::move(bytes);
    return result;
}

bool canOpenRegularFile(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || isForeignLink(name, info)) {
        return false;
    }
    const struct stat probed = info;
    Descriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // The order matters: info describes the opened file only once fstat() has succeeded, and the
    // last two tests depend on it.
    return fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && isSameFile(probed, info);
}

WriteTarget writeTargetOf(const QString& path)
{
    if (path.isEmpty()) {
        return WriteTarget::Unknown;
    }
    struct stat info
    {
    };
    // lstat: a link is judged as itself, never by what it points to.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // ENOTDIR gives Unknown here, although readRegularFile() counts it as NotFound.
        // rewriteProfile() does not refuse Unknown at once but goes on to its read.
        return errno == ENOENT ? WriteTarget::Missing : WriteTarget::Unknown;
    }
    if (S_ISLNK(info.st_mode)) {
        return WriteTarget::Link;
    }
    return S_ISREG(info.st_mode) ? WriteTarget::RegularFile : WriteTarget::Other;
}

QString describeReadFailure(const FileReadResult& result, const QString& path)
{
    QString what;
    switch (result.status) {
    case FileReadResult::Status::CannotProbe:
        what = QStringLiteral("ファイルを検索できません: ");
        break;
    case FileReadResult::Status::CannotOpen:
        what = QStringLiteral("ファイルを開けません: ");
        break;
    case FileReadResult::Status::CannotRead:
        what = QStringLiteral("ファイルを読み込めません: ");
        break;
    // Returns directly because this status carries no errno for reason() to explain.
    case FileReadResult::Status::ForeignLink:
        return QStringLiteral("ファイルを読み込みません: %1\n"
                              "シンボリックリンクで、リンクの所有者とリンク先のファイルの所有者が違います。"
                              "リンクを消して、ファイルを置いてください。")
            .arg(path);
    // Ok and NotFound are no failures to describe and give the empty text.
    default:
        return {};
    }
    return what + path + QLatin1Char('\n') + reason(result.error);
}

} // namespace joken
