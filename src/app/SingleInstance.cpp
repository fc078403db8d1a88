#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace joken {
namespace {

// The runtime folder's path for this report folder, without an extension.
QString pathStem(const QString& programDirectory)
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
    return folder + QStringLiteral("/joken-") + QString::fromLatin1(hash);
}

// How long a refused start waits for the running one to take its request.
constexpr int kAskMs = 2000;

} // namespace

QString SingleInstance::lockFilePath(const QString& programDirectory)
{
    return pathStem(programDirectory) + QStringLiteral(".lock");
}

QString SingleInstance::socketPath(const QString& programDirectory)
{
    return pathStem(programDirectory) + QStringLiteral(".socket");
}

SingleInstance::SingleInstance(const QString& programDirectory, QObject* parent)
    : QObject(parent)
    , m_programDirectory(programDirectory)
    , m_lock(lockFilePath(programDirectory))
{
    // A lock is stale only when its process has gone, however long it is held.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // A connection is the request; nothing is read from it.
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
            Q_EMIT showRequested();
        }
    });
}

bool SingleInstance::tryLock()
{
    if (m_lock.isLocked() || m_lock.tryLock(0)) {
        listen();
        return true;
    }
    // Only a lock held by another running instance refuses the start; a
    // runtime folder that cannot hold the lock file does not stop the program.
    return m_lock.error() != QLockFile::LockFailedError;
}

void SingleInstance::listen()
{
    if (m_server.isListening()) {
        return;
    }
    // Whoever holds the lock owns the socket's name: one left by a crashed
    // holder is removed. Without the socket, later starts are still refused.
    const QString path = socketPath(m_programDirectory);
    QLocalServer::removeServer(path);
    m_server.listen(path);
}

bool SingleInstance::askHolderToShow()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(m_programDirectory));
    if (!socket.waitForConnected(kAskMs)) {
        return false;
    }
    // The holder closes the connection once it has taken the request.
    socket.waitForDisconnected(kAskMs);
    return true;
}

} // namespace joken
