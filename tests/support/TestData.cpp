/*
 * Builds paths below the source and build folders, and runs a program to its end while capturing
 * both output streams.
 */
#include "support/TestData.h"

#include <QDir>
#include <QProcess>

namespace joken::test {

QString sourcePath(const QString& relative)
{
    return QDir(qEnvironmentVariable("JOKEN_SOURCE_DIR")).filePath(relative);
}

QString dataPath(const QString& relative)
{
    return sourcePath(QStringLiteral("tests/data/") + relative);
}

QString binaryPath(const QString& relative)
{
    return QDir(qEnvironmentVariable("JOKEN_BINARY_DIR")).filePath(relative);
}

// Negative results are not exit codes: -1 means not started within ten seconds, -2 killed after
// timeoutMs, -3 crashed. On -1 and -2 the outs are left untouched.
int runProgram(const QString& program, const QStringList& arguments, QString* out, QString* err,
               int timeoutMs)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000)) {
        return -1;
    }
    // A program that reads standard input sees its end at once instead of waiting for the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    if (out) {
        *out = QString::fromUtf8(p.readAllStandardOutput());
    }
    if (err) {
        *err = QString::fromUtf8(p.readAllStandardError());
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

} // namespace joken::test
