#pragma once

#include "support/TestData.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

namespace joken::test {

// A report folder as users make them: MAIN.INI beside a link named "joken"
// to the built program. Programs started from it run offscreen, where their
// message boxes are written to standard error.
class ReportFolder
{
public:
    ReportFolder() { QFile::link(binaryPath(QStringLiteral("src/app/joken")), program()); }

    QString path() const { return m_dir.path(); }
    QString program() const { return m_dir.filePath(QStringLiteral("joken")); }

    void writeMainIni(const QString& text) const
    {
        QFile f(m_dir.filePath(QStringLiteral("MAIN.INI")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(text.toUtf8());
        }
    }

    // Starts the program; the caller ends it.
    void start(QProcess& process) const
    {
        process.setProgram(program());
        process.start();
        process.waitForStarted(10000);
    }

    // The process id written in a lock file, 0 when there is none.
    static qint64 lockOwner(const QString& lockPath)
    {
        QLockFile probe(lockPath);
        qint64 pid = 0;
        QString host;
        QString app;
        return probe.getLockInfo(&pid, &host, &app) ? pid : 0;
    }

private:
    QTemporaryDir m_dir;
};

// Ends a started program (SIGKILL) and waits for it.
inline void killProgram(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
}

} // namespace joken::test
