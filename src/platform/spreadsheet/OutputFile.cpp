#include "platform/spreadsheet/OutputFile.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Creates `path` if it does not exist yet. False with errno EEXIST when it does.
bool createExclusive(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

void renameOrThrow(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int error = errno;
        throw Error(ErrorKind::Workbook,
            QStringLiteral("ブックを「%1」として保存できません: %2").arg(to, systemError(error)));
    }
}

} // namespace

QString defaultOutputFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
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
    if (name.isEmpty()) {
        name = QStringLiteral("レポート");
    }
    while (name.toUtf8().size() > kCaptionBytes) {
        name.chop(name.back().isLowSurrogate() && name.size() > 1 ? 2 : 1);
    }
    return name + QLatin1Char(' ') + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString createScratchFile(const QString& folder)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(folder).filePath(
            QStringLiteral(".joken-%1.xlsx.part")
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        if (createExclusive(path)) {
            return path;
        }
        if (errno != EEXIST) {
            const int error = errno;
            throw Error(ErrorKind::Workbook,
                QStringLiteral("フォルダー「%1」にブックを作成できません: %2")
                    .arg(folder, systemError(error)));
        }
    }
    throw Error(
        ErrorKind::Workbook, QStringLiteral("フォルダー「%1」にブックを作成できません。").arg(folder));
}

QString moveToFreeName(const QString& scratch, const QString& folder, const QString& baseName)
{
    const QDir dir(folder);
    for (int n = 1; n < 10000; ++n) {
        const QString path = dir.filePath(n == 1 ? baseName + QStringLiteral(".xlsx")
                                                 : QStringLiteral("%1 (%2).xlsx").arg(baseName).arg(n));
        // Claim the name first: the rename then replaces only our own empty file.
        if (createExclusive(path)) {
            try {
                renameOrThrow(scratch, path);
            } catch (...) {
                QFile::remove(path);
                throw;
            }
            return path;
        }
        if (errno != EEXIST) {
            const int error = errno;
            throw Error(ErrorKind::Workbook,
                QStringLiteral("ブックを「%1」として保存できません: %2").arg(path, systemError(error)));
        }
    }
    throw Error(ErrorKind::Workbook,
        QStringLiteral("フォルダー「%1」に空いているファイル名がありません。").arg(folder));
}

void moveOver(const QString& scratch, const QString& path)
{
    renameOrThrow(scratch, path);
}

} // namespace joken::spreadsheet
