#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace joken {

// One running instance per report folder: a lock file in the user's runtime
// folder, named after the folder. The lock goes with the process, so a crash
// leaves nothing that blocks the next start. The instance that holds the
// lock listens on a local socket beside it, where a later start asks it to
// bring its window to the front.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& programDirectory, QObject* parent = nullptr);

    // False when another running instance holds the folder. Otherwise the
    // lock is kept until this object is destroyed (true also when the lock
    // file cannot be made at all: the start is not refused for that), and
    // requests to come to the front are taken from now on.
    bool tryLock();

    // For a start that was refused: asks the instance holding the folder to
    // bring its window to the front. Waits a moment for the request to be
    // taken; false when nobody took it.
    bool askHolderToShow();

    static QString lockFilePath(const QString& programDirectory);
    static QString socketPath(const QString& programDirectory);

Q_SIGNALS:
    // A later start asked for the window (see askHolderToShow).
    void showRequested();

private:
    void listen();

    QString m_programDirectory;
    QLockFile m_lock;
    QLocalServer m_server;
};

} // namespace joken
