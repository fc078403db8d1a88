#include "core/settings/ProgramDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace joken {

QString programDirectoryFromArgv0(const QString& argv0)
{
    if (argv0.contains(QLatin1Char('/'))) {
        // Keep symbolic links: a report folder holds a link named "joken".
        return QDir::cleanPath(QFileInfo(QDir::current().absoluteFilePath(argv0)).absolutePath());
    }
    return QCoreApplication::applicationDirPath();
}

} // namespace joken
