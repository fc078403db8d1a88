/*
 * Connects the report with its kept settings on a worker thread while a local event loop keeps
 * this thread serving events. When there are no kept settings, or they fail, the modal dialog
 * takes over. The worker fills saved, warnings and failure by reference, and they are read after
 * runOffThread has returned, when the thread has ended.
 */
#include "app/connect/StartupConnect.h"

#include "app/connect/ConnectDialog.h"
#include "core/report/ReportRun.h"
#include "platform/ui/MessageBox.h"

#include <QEventLoop>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

namespace joken {
namespace {

// Runs `task` on a thread of its own while this thread goes on handling
// events (painting, the keyring's own prompt); returns when it has ended.
void runOffThread(std::function<void()> task)
{
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(std::move(task)));
    // Queued, so that a task that ends before exec() starts still ends the loop; a quit() called
    // that early would be lost.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    thread->wait();
}

} // namespace

bool connectAtStartup(ReportRun& run, QWidget* parent)
{
    ConnectSettings saved;
    if (run.hasSavedSettings()) {
        std::optional<QString> failure;
        QList<ReportMessage> warnings;
        runOffThread([&] {
            // An exception that left the thread's function would end the program, so its text is
            // carried out instead.
            try {
                saved = run.savedSettings();
                warnings = run.connect(saved);
            } catch (const Error& e) {
                failure = e.description();
            } catch (const std::exception& e) {
                failure = QString::fromLocal8Bit(e.what());
            }
        });
        if (!failure) {
            for (const ReportMessage& warning : warnings) {
                ui::showWarning(warning.text);
            }
            return true;
        }
        ui::showError(*failure);
    }
    ConnectDialog dialog(run, saved, parent);
    dialog.exec();
    return run.isConnected();
}

} // namespace joken
