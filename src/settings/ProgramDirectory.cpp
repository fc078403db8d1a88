#include "settings/ProgramDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace joken {
namespace {
QString& currentDirectory()
{
    static QString dir;
    return dir;
}
} // namespace

QString programDirectoryFromArgv0(const QString& argv0)
{
    if (argv0.contains(QLatin1Char('/'))) {
        // Keep symbolic links: a report folder holds a link named "joken".
        return QDir::cleanPath(QFileInfo(QDir::current().absoluteFilePath(argv0)).absolutePath());
    }
    return QCoreApplication::applicationDirPath();
}

QString programDirectory()
{
    return currentDirectory();
}

void setProgramDirectory(const QString& directory)
{
    currentDirectory() = directory;
}

} // namespace joken
