// Writes a one-cell workbook into the folder given, finishes it and opens it
// with the desktop's own opener, as the window does after Print; prints the
// file's path. For the opener test, which runs it on a display of its own.

#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/ui/DesktopOpener.h"

#include <QApplication>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_workbook FOLDER\n");
        return 2;
    }
    try {
        joken::spreadsheet::ApplicationOptions options;
        options.folder = QString::fromLocal8Bit(argv[1]);
        options.caption = QStringLiteral("開く");
        joken::spreadsheet::Application application(options);
        joken::spreadsheet::Workbook& book = application.Workbooks().Add();
        book.ActiveSheet().Range(QStringLiteral("A1")).setValue(QStringLiteral("開く"));
        application.setVisible(true);
        const QString path = book.FullName();
        std::printf("%s\n", path.toLocal8Bit().constData());
        std::fflush(stdout);
        if (!joken::ui::openWithDesktop(QUrl::fromLocalFile(path))) {
            std::fprintf(stderr, "no program opened %s\n", path.toLocal8Bit().constData());
            return 1;
        }
        return 0;
    } catch (const joken::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
