#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace joken {

QString SingleInstance::lockFilePath(const QString& programDirectory)
{
    // The same folder reached through another path is the same folder.
    QString key = QFileInfo(programDirectory).canonicalFilePath();
    if (key.isEmpty()) {
        key = QDir::cleanPath(QDir(programDirectory).absolutePath());
    }
    const QByteArray hash
        = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);

    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder + QStringLiteral("/joken-") + QString::fromLatin1(hash) + QStringLiteral(".lock");
}

SingleInstance::SingleInstance(const QString& programDirectory)
    : m_lock(lockFilePath(programDirectory))
{
    // A lock is stale only when its process has gone, however long it is held.
    m_lock.setStaleLockTime(0);
}

bool SingleInstance::tryLock()
{
    if (m_lock.isLocked() || m_lock.tryLock(0)) {
        return true;
    }
    // Only a lock held by another running instance refuses the start; a
    // runtime folder that cannot hold the lock file does not stop the program.
    return m_lock.error() != QLockFile::LockFailedError;
}

} // namespace joken
