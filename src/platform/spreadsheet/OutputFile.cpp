/*
 * Chooses the name of a finished workbook and gives it that name by renaming a scratch file. A
 * writer fills the file made by createScratchFile, then passes its path to one of the move
 * functions; both paths must lie in one file system, as rename cannot cross to another. The flock
 * on the scratch file is what separate runs share: createScratchFile takes it, and the functions
 * for abandoned files test it without waiting. System errors are turned into a joken::Error that
 * carries the system's text.
 */
#include "platform/spreadsheet/OutputFile.h"

#include "platform/Error.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace joken::spreadsheet {
namespace {

// Room for " YYYYMMDD-HHMMSS", " (NNNN)" and ".xlsx" within 255 bytes.
constexpr qsizetype kCaptionBytes = 200;

bool isUnsafe(QChar c)
{
    static const QString unsafe = QStringLiteral("/\\:*?\"<>|");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || unsafe.contains(c);
}

const QString kScratchPrefix = QStringLiteral(".joken-");
const QString kScratchSuffix = QStringLiteral(".xlsx.part");

// Tries again when a signal interrupts the call, so false means a real refusal. With LOCK_NB that
// includes a lock held through another open file.
bool lockFile(int fd, int operation)
{
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Our scratch names in `folder`: ".joken-" and 16 hexadecimal digits.
QStringList scratchFilesIn(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    const QStringList names = dir.entryList(
        { kScratchPrefix + QLatin1Char('*') + kScratchSuffix }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // The pattern lets any middle part through, so its length is checked here: a name of 33
        // characters less 7 for the prefix and 10 for the suffix leaves the 16 digits.
        const QStringView digits = QStringView(name).mid(kScratchPrefix.size(),
            name.size() - kScratchPrefix.size() - kScratchSuffix.size());
        const bool hex = digits.size() == 16 && std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
        });
        if (hex) {
            paths << dir.filePath(name);
        }
    }
    return paths;
}

// A scratch file opened to learn whether a writer still holds it. Only our
// own regular files are looked at; links are never followed.
class HeldFile
{
public:
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from hanging on a pipe
    // that bears a matching name.
    explicit HeldFile(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))
    {
        // The tests run from left to right, so the lock is tried only on a regular file of the
        // effective user. While a writer holds the lock, LOCK_NB fails at once and the file does
        // not count as abandoned.
        m_abandoned = m_fd >= 0 && ::fstat(m_fd, &m_info) == 0 && S_ISREG(m_info.st_mode)
            && m_info.st_uid == ::geteuid() && lockFile(m_fd, LOCK_EX | LOCK_NB);
    }
    ~HeldFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Two copies would both close the descriptor, and the second close could hit an unrelated file
    // that was given the same number since.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // No writer holds it (and now we do, until this object goes).
    bool isAbandoned() const { return m_abandoned; }
    // `path` still names the file that was opened.
    bool isAt(const QString& path) const
    {
        struct stat now
        {
        };
        // lstat looks at the name itself, so a link put there since does not pass for the file,
        // even if it leads to it.
        return ::lstat(QFile::encodeName(path).constData(), &now) == 0 && now.st_dev == m_info.st_dev
            && now.st_ino == m_info.st_ino;
    }

private:
    int m_fd;
    struct stat m_info
    {
    };
    bool m_abandoned = false;
};

// Creates `path` if it does not exist yet. False with errno EEXIST when it does.
bool createExclusive(const QString& path)
{
    // O_EXCL makes the test and the creation one step, so two programs cannot both claim a name. A
    // link that leads nowhere also counts as existing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The callers read errno right after this, so nothing that could change it may come before
        // the return.
        return false;
    }
    ::close(fd);
    return true;
}

void renameOrThrow(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        throw Error(ErrorKind::Workbook,
            QStringLiteral("ブックを「%1」として保存できません: %2").arg(to, systemErrorText(error)));
    }
}

} // namespace

QString defaultOutputFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may name a documents folder that was never created, so its existence is checked
    // too.
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return documents;
    }
    return QDir::homePath();
}

QString outputBaseName(const QString& caption, const QDateTime& when)
{
    QString name;
    name.reserve(caption.size());
    for (const QChar c : caption) {
        name += isUnsafe(c) ? QChar(u'_') : c;
    }
    while (!name.isEmpty() && (name.front().isSpace() || name.front() == u'.')) {
        name.remove(0, 1);
    }
    while (!name.isEmpty() && (name.back().isSpace() || name.back() == u'.')) {
        name.chop(1);
    }
    // Tested after the trimming, so a caption of nothing but blanks and dots gets the default name
    // as well.
    if (name.isEmpty()) {
        name = QStringLiteral("レポート");
    }
    // The limit counts UTF-8 bytes, not characters: 67 kana of three bytes make 201, so one is
    // dropped and 198 remain. A surrogate pair goes as a whole, since half of one cannot be
    // encoded.
    while (name.toUtf8().size() > kCaptionBytes) {
        name.chop(name.back().isLowSurrogate() && name.size() > 1 ? 2 : 1);
    }
    return name + QLatin1Char(' ') + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

OutputName resolveOutputName(const QString& given)
{
    const ErrorPlace place { given, {}, {}, {} };
    const auto refuse = [&](const QString& why) {
        return Error(ErrorKind::Workbook, QStringLiteral("ブックの保存先「%1」%2").arg(given, why), place);
    };
    const QString isFolder = QStringLiteral("はフォルダーです。ブックのファイル名を指定してください。");
    if (given.isEmpty()) {
        throw refuse(QStringLiteral("が空です。ブックのファイル名を指定してください。"));
    }
    // "out/a.xlsx" has its slash at 3, which gives the folder "out" and the name "a.xlsx". Without
    // a slash the index is -1, so the name is the whole text and the folder is ".".
    const qsizetype slash = given.lastIndexOf(QLatin1Char('/'));
    const QString name = given.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        throw refuse(isFolder);
    }
    // The kernel resolves the folder part: "dir/link/../x" is where the link
    // leads, not "dir/x" as the text would have it.
    const QString folderPart = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : given.left(slash);
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(folderPart).constData(), resolved) == nullptr) {
        const int error = errno;
        throw refuse(QStringLiteral("のフォルダー「%1」を開けません: %2").arg(folderPart, systemErrorText(error)));
    }
    OutputName out;
    out.folder = QFile::decodeName(resolved);
    // The last name is joined as given, not resolved, so that a later rename replaces a link and
    // not its target. Only the root already ends in a slash.
    out.path = (out.folder == QLatin1String("/") ? out.folder : out.folder + QLatin1Char('/')) + name;

    const QByteArray path = QFile::encodeName(out.path);
    struct stat info
    {
    };
    // stat follows links, so a link to a folder or a device is refused just like the thing it
    // leads to.
    if (::stat(path.constData(), &info) == 0) {
        out.exists = true;
        if (S_ISDIR(info.st_mode)) {
            throw refuse(isFolder);
        }
        if (!S_ISREG(info.st_mode)) {
            throw refuse(QStringLiteral("は普通のファイルではありません（パイプ、装置、ソケットなど）。"
                                        "ブックは普通のファイルか新しい名前にだけ保存します。"));
        }
    } else if (errno == ENOENT) {
        out.exists = ::lstat(path.constData(), &info) == 0; // a link that leads nowhere: replaced itself
    } else {
        const int error = errno;
        throw refuse(QStringLiteral("を調べられません: %1").arg(systemErrorText(error)));
    }
    return out;
}

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    // Inode numbers are unique only within one file system, so the device must match too. If
    // either path cannot be examined, the answer is false.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
        && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

ScratchFile createScratchFile(const QString& folder)
{
    // Each round draws a new random name; a round is lost when the name is taken or the new file
    // could not be kept under lock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(folder).filePath(QStringLiteral("%1%2%3")
                .arg(kScratchPrefix)
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                .arg(kScratchSuffix));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            const int error = errno;
            throw Error(ErrorKind::Workbook,
                QStringLiteral("フォルダー「%1」にブックを作成できません: %2").arg(folder, systemErrorText(error)));
        }
        // Between the open and the lock a cleaner may take the new file for
        // an abandoned one and remove it: then the name is gone (no links
        // left) and a new one is made.
        struct stat info
        {
        };
        // There is no LOCK_NB here: a cleaner holds the lock only for a moment, so this waits for
        // it and then looks at the link count.
        if (lockFile(fd, LOCK_EX) && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            return ScratchFile { path, fd };
        }
        ::close(fd);
    }
    throw Error(ErrorKind::Workbook, QStringLiteral("フォルダー「%1」にブックを作成できません。").arg(folder));
}

// Each lock is let go at the end of its round, so the list describes a past moment and a path in
// it may be gone by the time it is used.
QStringList abandonedScratchFiles(const QString& folder)
{
    QStringList found;
    for (const QString& path : scratchFilesIn(folder)) {
        HeldFile held(path);
        if (held.isAbandoned()) {
            found << path;
        }
    }
    return found;
}

// Works together with createScratchFile: because the name is removed under the lock, a writer
// waiting for that lock finds a link count of zero and starts again with another name.
QStringList removeAbandonedScratchFiles(const QString& folder)
{
    QStringList removed;
    for (const QString& path : scratchFilesIn(folder)) {
        HeldFile held(path);
        // Removed while we hold its lock, and only if the name still means
        // the file we hold.
        if (held.isAbandoned() && held.isAt(path)
            && ::unlink(QFile::encodeName(path).constData()) == 0) {
            removed << path;
        }
    }
    return removed;
}

QString moveToFreeName(const QString& scratch, const QString& folder, const QString& baseName, const QString& suffix)
{
    const QDir dir(folder);
    for (int n = 1; n < 10000; ++n) {
        const QString path = dir.filePath(n == 1 ? baseName + suffix
                                                 : QStringLiteral("%1 (%2)%3").arg(baseName).arg(n).arg(suffix));
        // Claim the name first: the rename then replaces only our own empty file.
        if (createExclusive(path)) {
            try {
                renameOrThrow(scratch, path);
            } catch (...) {
                // Without this an empty file would stay under the final name. The scratch file is
                // still in its place, as the rename failed.
                QFile::remove(path);
                throw;
            }
            return path;
        }
        // Only a taken name leads on to the next number. Other errors, such as a folder without
        // write permission, would not go away with another name.
        if (errno != EEXIST) {
            const int error = errno;
            throw Error(ErrorKind::Workbook,
                QStringLiteral("ブックを「%1」として保存できません: %2").arg(path, systemErrorText(error)));
        }
    }
    throw Error(ErrorKind::Workbook,
        QStringLiteral("フォルダー「%1」に空いているファイル名がありません。").arg(folder));
}

QStringList moveAllToFreeNames(const QList<std::pair<QString, QString>>& scratches, const QString& folder,
    const QString& baseName)
{
    const QDir dir(folder);
    for (int n = 1; n < 10000; ++n) {
        const QString base = n == 1 ? baseName : QStringLiteral("%1 (%2)").arg(baseName).arg(n);
        QStringList claimed;
        for (const auto& [scratch, suffix] : scratches) {
            const QString path = dir.filePath(base + suffix);
            // If the second name is taken for n = 1, the first claim is given back and both are
            // tried again as "(2)", so the files of one set share a number.
            if (!createExclusive(path)) {
                // Saved before the claims are removed, since removing a file can change errno.
                const int error = errno;
                for (const QString& p : claimed) {
                    QFile::remove(p);
                }
                if (error != EEXIST) {
                    throw Error(ErrorKind::Workbook,
                        QStringLiteral("ファイルを「%1」として保存できません: %2").arg(path, systemErrorText(error)));
                }
                claimed.clear();
                break;
            }
            claimed << path;
        }
        // The counts differ only after a name was taken. An empty list matches at once, and an
        // empty result is returned.
        if (claimed.size() != scratches.size()) {
            continue;
        }
        // Every name is ours now: the renames replace only our own empty files.
        try {
            for (qsizetype i = 0; i < claimed.size(); ++i) {
                renameOrThrow(scratches[i].first, claimed[i]);
            }
        } catch (...) {
            // The list covers the files already renamed as well as the empty claims, so their
            // contents are deleted too.
            for (const QString& p : claimed) {
                QFile::remove(p);
            }
            throw;
        }
        return claimed;
    }
    throw Error(ErrorKind::Workbook,
        QStringLiteral("フォルダー「%1」に空いているファイル名がありません。").arg(folder));
}

void moveOver(const QString& scratch, const QString& path)
{
    // What is there may have changed since the name was checked.
    (void)resolveOutputName(path);
    // The rename swaps the name in one step: another program opening it gets the old file or the
    // finished one, not a partly written one.
    renameOrThrow(scratch, path);
}

void syncFolder(const QString& folder)
{
    // Syncing a file does not by itself save its name, which is stored in the folder. A folder can
    // be synced through a descriptor opened for reading.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace joken::spreadsheet
