#include "app/Main.h"

#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "conditions/ConditionBuilder.h"
#include "connection/Connection.h"
#include "platform/ui/MessageBox.h"
#include "settings/ProgramDirectory.h"

#include <QApplication>

namespace joken {
namespace {

// On a display that nobody sees, a modal box would wait for ever: the
// messages go to standard error there instead.
bool displayIsSeen()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

std::unique_ptr<MainWindow> StartConditionWindow()
{
    gConnected = false;
    gConnection = std::make_unique<odbc::Connection>();
    auto window = std::make_unique<MainWindow>();
    if (!BuildConditionForm(*window)) {
        window->close();
        return nullptr;
    }
    return window;
}

int Main(int argc, char** argv)
{
    // Joken has no command-line options: Qt is not handed any either.
    static char fallbackName[] = "joken";
    char* fallbackArgv[] = { fallbackName, nullptr };
    char** qtArgv = (argc > 0 && argv && argv[0]) ? argv : fallbackArgv;
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);

    ui::StderrPresenter stderrPresenter;
    if (!displayIsSeen()) {
        ui::setPresenter(&stderrPresenter);
    }

    setProgramDirectory(programDirectoryFromArgv0(QString::fromLocal8Bit(qtArgv[0])));

    SingleInstance instance(programDirectory());
    if (!instance.tryLock()) {
        ui::showWarning(QStringLiteral("すでに起動されています。"));
        ui::setPresenter(nullptr);
        return 1;
    }

    int exitCode = 1;
    if (std::unique_ptr<MainWindow> window = StartConditionWindow()) {
        window->show();
        ConnectAtStartup(window.get());
        if (gConnected) {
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
