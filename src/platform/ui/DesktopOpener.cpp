/*
 * Hands an address either to a replaceable function or to a separate xdg-open process, and reports
 * the outcome through one callback. The function, when set, is asked first and answers before the
 * call returns; the process answers later through its signals. Both ways report through the same
 * helper, which drops the answer once the caller's context object is gone.
 */
#include "platform/ui/DesktopOpener.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace joken::ui {
namespace {
Opener& opener()
{
    static Opener o;
    return o;
}

// A null QPointer alone can't tell "no context was given" from "the context has died", so
// hadContext carries the difference: without a context the callback still runs, with a dead one it
// is skipped.
void tell(const QPointer<QObject>& context, bool hadContext, const std::function<void(OpenResult)>& done,
    OpenResult result)
{
    if (done && (!hadContext || context)) {
        done(result);
    }
}
} // namespace

void openWithDesktop(const QUrl& url, QObject* context, std::function<void(OpenResult)> done)
{
    const QPointer<QObject> receiver(context);
    const bool hadContext = context != nullptr;
    if (opener()) {
        tell(receiver, hadContext, done, opener()(url) ? OpenResult::Opened : OpenResult::NotStarted);
        return;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        tell(receiver, hadContext, done, OpenResult::NotStarted);
        return;
    }
    // No parent: the opener outlives the window that asked (a QProcess
    // destroyed while running would kill it). Its channels go nowhere, so
    // the program it starts never writes into a pipe that nobody reads.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({ url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded) });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Connected before start(), which may already report a failure. A program that never started
    // emits no finished(), so that case is answered here; a crash emits both signals and is left
    // to finished(), so `done` is not called twice.
    QObject::connect(process, &QProcess::errorOccurred, process,
        [process, receiver, hadContext, done](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                tell(receiver, hadContext, done, OpenResult::NotStarted);
                process->deleteLater();
            }
        });
    QObject::connect(process, &QProcess::finished, process,
        [process, receiver, hadContext, done](int code, QProcess::ExitStatus status) {
            const bool ok = status == QProcess::NormalExit && code == 0;
            tell(receiver, hadContext, done, ok ? OpenResult::Opened : OpenResult::Failed);
            process->deleteLater();
        });
    process->start();
}

void setOpener(Opener o)
{
    opener() = std::move(o);
}

} // namespace joken::ui
