#include "app/Main.h"

#include "app/ListFiller.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/conditions/ConditionBuilder.h"
#include "app/connect/StartupConnect.h"
#include "core/report/ReportRun.h"
#include "core/settings/ProgramDirectory.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFile>

namespace joken {
namespace {

// On a display that nobody sees, a modal box would wait for ever: the
// messages go to standard error there instead.
bool displayIsSeen()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// For scripts that measure the start (bench/): with JOKEN_READY_FILE set,
// that file is made once the window is connected and every list is filled.
void announceReady(MainWindow& window)
{
    const QString path = qEnvironmentVariable("JOKEN_READY_FILE");
    if (path.isEmpty()) {
        return;
    }
    const auto touch = [path] {
        QFile file(path);
        (void)file.open(QIODevice::WriteOnly);
    };
    if (!window.listFiller().isBusy()) {
        touch();
        return;
    }
    auto* once = new QObject(&window);
    QObject::connect(&window.listFiller(), &ListFiller::idle, once, [touch, once] {
        touch();
        once->deleteLater();
    });
}

} // namespace

std::unique_ptr<MainWindow> startConditionWindow(ReportRun& run)
{
    auto window = std::make_unique<MainWindow>(run);
    if (!buildConditionForm(*window, run)) {
        window->close();
        return nullptr;
    }
    window->showDefinitionNotice();
    return window;
}

int runWindowProgram(int argc, char** argv)
{
    // Joken has no command-line options: Qt is not handed any either.
    static char fallbackName[] = "joken";
    char* fallbackArgv[] = { fallbackName, nullptr };
    char** qtArgv = (argc > 0 && argv && argv[0]) ? argv : fallbackArgv;
    int qtArgc = 1;
    if (!ui::displayAvailable()) {
        ui::tellNoDisplay("joken");
        return 1;
    }
    QApplication app(qtArgc, qtArgv);

    ui::StderrPresenter stderrPresenter;
    if (!displayIsSeen()) {
        ui::setPresenter(&stderrPresenter);
    }

    const QString folder = programDirectoryFromArgv0(QString::fromLocal8Bit(qtArgv[0]));

    SingleInstance instance(folder);
    if (!instance.tryLock()) {
        // The window that is open comes to the front, then this start says why it ends.
        instance.askHolderToShow();
        ui::showWarning(QStringLiteral("すでに起動されています。"));
        ui::setPresenter(nullptr);
        return 1;
    }

    int exitCode = 1;
    ReportRun run(folder);
    if (std::unique_ptr<MainWindow> window = startConditionWindow(run)) {
        QObject::connect(&instance, &SingleInstance::showRequested, window.get(), &MainWindow::bringToFront);
        window->show();
        // The window is painted but takes no input until it is connected.
        window->setInteractive(false);
        const bool connected = connectAtStartup(run, window.get());
        window->setInteractive(true);
        if (connected) {
            window->startListFills();
            announceReady(*window);
            window->watchDefinition();
            exitCode = app.exec();
        } else {
            window->close();
            exitCode = 0;
        }
    }
    ui::setPresenter(nullptr);
    return exitCode;
}

} // namespace joken
