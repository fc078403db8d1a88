#pragma once

#include <QLockFile>
#include <QString>

namespace joken {

// One running instance per report folder: a lock file in the user's runtime
// folder, named after the folder. The lock goes with the process, so a crash
// leaves nothing that blocks the next start.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& programDirectory);

    // False when another running instance holds the folder. Otherwise the
    // lock is kept until this object is destroyed (true also when the lock
    // file cannot be made at all: the start is not refused for that).
    bool tryLock();

    static QString lockFilePath(const QString& programDirectory);

private:
    QLockFile m_lock;
};

} // namespace joken
