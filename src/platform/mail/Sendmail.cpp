/*
 * Runs the mail command as a child process, feeds it the message on standard input and turns
 * failures into exceptions. Writing comes first, then closing the input, then waiting for the
 * exit; both waits run in 200 ms slices so a stop request is noticed. Only a normal exit with code
 * 0 returns to the caller.
 */
#include "platform/mail/Sendmail.h"

#include "platform/Error.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace joken::mail {
namespace {

[[noreturn]] void fail(const QString& text)
{
    throw Error(
        ErrorKind::Mail, QStringLiteral("メールを送れませんでした（%1）: %2").arg(sendmailProgram(), text));
}

// What the command said on standard error, shortened for a message.
QString saidOnError(QProcess& process)
{
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // The leading newline lets callers append this directly to their own text; silence adds
    // nothing.
    return said.isEmpty() ? QString() : QStringLiteral("\n") + said.left(2000);
}

} // namespace

QString sendmailProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("sendmail"));
    return found.isEmpty() ? QStringLiteral("/usr/sbin/sendmail") : found;
}

void sendMail(
    const QByteArray& message, const QStringList& recipients, const std::function<bool()>& stopRequested)
{
    QProcess process;
    process.setProgram(sendmailProgram());
    // -i: a line of one "." is text, not the end of the message.
    process.setArguments(QStringList { QStringLiteral("-i"), QStringLiteral("--") } + recipients);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        fail(QFileInfo::exists(process.program()) ? process.errorString()
                                                  : QStringLiteral("メールを送るコマンドがありません。"));
    }
    qint64 written = 0;
    while (written < message.size()) {
        const qint64 n = process.write(message.constData() + written, message.size() - written);
        if (n < 0) {
            break;
        }
        written += n;
        // The state check ends the wait when the command exits early, since the remaining bytes
        // would then never drain.
        while (process.bytesToWrite() > 0 && process.state() == QProcess::Running) {
            process.waitForBytesWritten(200);
            if (stopRequested && stopRequested()) {
                process.kill();
                process.waitForFinished(-1);
                fail(QStringLiteral("中止しました。"));
            }
        }
    }
    // With -i, end of input is the only end of the message; without this the command would keep
    // waiting for more.
    process.closeWriteChannel();
    // False means either a timeout or a process that had already ended, so the state decides
    // whether to keep waiting.
    while (!process.waitForFinished(200)) {
        if (process.state() == QProcess::NotRunning) {
            break;
        }
        if (stopRequested && stopRequested()) {
            process.kill();
            process.waitForFinished(-1);
            fail(QStringLiteral("中止しました。"));
        }
    }
    // Checked before the exit code, which means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit) {
        fail(QStringLiteral("コマンドが異常終了しました。") + saidOnError(process));
    }
    if (process.exitCode() != 0) {
        fail(QStringLiteral("終了コード %1").arg(process.exitCode()) + saidOnError(process));
    }
}

} // namespace joken::mail
