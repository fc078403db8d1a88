// The window's Print as one process, for bench/run-report.sh: the condition
// window built for a report folder as joken builds it, connected with
// CONNECT.INI and the kept password, ファイル › 印刷 triggered once; the
// process ends when the report has ended. The workbook goes where the window
// puts it (~/Documents); its path is printed instead of being opened.
//
//   bench_print_window FOLDER                     print once (exit 0 when written)
//   bench_print_window --keep-password FOLDER     keep the password on standard
//                                                 input for CONNECT.INI, as the
//                                                 connect dialog does, and end

#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/connect/StartupConnect.h"
#include "core/report/ReportRun.h"
#include "platform/Error.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTextStream>
#include <cstdio>

using namespace joken;

namespace {

QAction* printAction(QMenuBar* bar)
{
    for (QAction* top : bar->actions()) {
        if (top->text() == QStringLiteral("ファイル(&F)") && top->menu()) {
            for (QAction* item : top->menu()->actions()) {
                if (item->text() == QStringLiteral("印刷(&P)")) {
                    return item;
                }
            }
        }
    }
    return nullptr;
}

// Nobody sees this display: a dialog (the connect dialog after a failed
// connect) would wait for ever, so any dialog shown is closed at once.
class DialogCloser : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched)) {
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

int keepPassword(const QString& folder)
{
    QTextStream in(stdin);
    ReportRun run(folder);
    try {
        ConnectSettings settings = run.savedSettings();
        settings.pwd = in.readLine();
        run.saveSettings(settings);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}

int printOnce(const QString& folder)
{
    ui::StderrPresenter presenter;
    ui::setPresenter(&presenter);
    DialogCloser closer;
    qApp->installEventFilter(&closer);
    QString written;
    ui::setOpener([&written](const QUrl& url) {
        written = url.toLocalFile();
        return true;
    });

    ReportRun run(folder);
    std::unique_ptr<MainWindow> window = startConditionWindow(run);
    if (!window) {
        return 1;
    }
    window->show();
    if (!connectAtStartup(run, window.get())) {
        return 1;
    }
    QAction* print = printAction(window->menuBar());
    if (!print) {
        std::fprintf(stderr, "no ファイル › 印刷 in the menu\n");
        return 1;
    }
    print->trigger(); // returns when the report has ended
    window->close();
    ui::setOpener({});
    ui::setPresenter(nullptr);
    if (written.isEmpty()) {
        return 1;
    }
    std::printf("%s\n", qPrintable(written));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QStringLiteral("--keep-password")) {
        return keepPassword(args[1]);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: bench_print_window [--keep-password] FOLDER\n");
        return 2;
    }
    return printOnce(args[0]);
}
