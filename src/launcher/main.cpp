// joken-open [FOLDER]: starts joken on a report folder.
//
// joken takes its report folder from the directory part of the path it was
// started by. joken-open starts the joken that sits next to itself with that
// path set to "<FOLDER>/joken", so a report folder needs no link to be opened
// from a desktop entry or a file manager. Without FOLDER a folder chooser
// asks for one.

#include "platform/ui/Display.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// On a display that nobody sees a modal box would wait for ever.
bool displayIsSeen()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void showError(const QString& text)
{
    if (displayIsSeen()) {
        QMessageBox::critical(nullptr, QStringLiteral("エラー"), text);
    } else {
        std::fprintf(stderr, "エラー: %s\n", text.toLocal8Bit().constData());
    }
}

struct Start
{
    int exitCode = 0;
    std::string program; // the joken to start; empty: nothing to start
    std::string argv0;   // "<report folder>/joken"
};

Start choose(int& argc, char** argv)
{
    QApplication app(argc, argv);
    Start start;

    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() > 1 || (args.size() == 1 && args.first().startsWith(QLatin1Char('-')))) {
        showError(QStringLiteral("使い方: joken-open [レポート フォルダー]"));
        start.exitCode = 2;
        return start;
    }

    QString folder;
    if (args.isEmpty()) {
        if (!displayIsSeen()) {
            showError(QStringLiteral("レポート フォルダーを指定してください。"));
            start.exitCode = 2;
            return start;
        }
        folder = QFileDialog::getExistingDirectory(
            nullptr, QStringLiteral("レポート フォルダーを開く"), QDir::homePath());
        if (folder.isEmpty()) {
            return start; // cancelled
        }
    } else {
        folder = args.first();
    }
    // Made absolute, links kept: the folder is the one the user named.
    folder = QDir::cleanPath(QDir::current().absoluteFilePath(folder));

    if (!QFileInfo(folder).isDir()) {
        showError(QStringLiteral("フォルダーが見つかりません。\n%1").arg(folder));
        start.exitCode = 1;
        return start;
    }
    if (!QFileInfo(folder + QStringLiteral("/MAIN.INI")).isFile()) {
        showError(QStringLiteral("レポート フォルダーではありません (MAIN.INI がありません)。\n%1").arg(folder));
        start.exitCode = 1;
        return start;
    }

    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/joken");
    if (::access(QFile::encodeName(program).constData(), X_OK) != 0) {
        showError(QStringLiteral("joken が見つかりません。\n%1").arg(program));
        start.exitCode = 1;
        return start;
    }
    start.program = QFile::encodeName(program).toStdString();
    start.argv0 = QFile::encodeName(folder + QStringLiteral("/joken")).toStdString();
    return start;
}

} // namespace

int main(int argc, char** argv)
{
    if (!joken::ui::displayAvailable()) {
        joken::ui::tellNoDisplay("joken-open");
        return 1;
    }
    // The window system connection is closed before joken takes over.
    const Start start = choose(argc, argv);
    if (start.program.empty()) {
        return start.exitCode;
    }
    std::string argv0 = start.argv0;
    char* jokenArgv[] = { argv0.data(), nullptr };
    ::execv(start.program.c_str(), jokenArgv);
    std::fprintf(stderr, "エラー: joken を起動できません: %s: %s\n", start.program.c_str(), std::strerror(errno));
    return 127;
}
