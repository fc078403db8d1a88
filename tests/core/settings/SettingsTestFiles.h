#pragma once

#include "support/TestFiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace joken::test {

// The file's inode: a rewrite through a temporary file gives a new one.
inline ino_t inodeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Permission bits do not stop the super-user.
inline bool permissionsBind()
{
    return ::geteuid() != 0;
}

} // namespace joken::test
