// Writes a one-cell workbook into the folder given, finishes it and opens it
// with the desktop's own opener, as the window does after Print; prints the
// file's path. For the opener test, which runs it on a display of its own.

#include "platform/spreadsheet/WorkbookStream.h"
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
        joken::spreadsheet::WorkbookTarget target;
        target.folder = QString::fromLocal8Bit(argv[1]);
        target.caption = QStringLiteral("開く");
        joken::spreadsheet::WorkbookStream book(target);
        book.setColumns({ QStringLiteral("開く") });
        const QString path = book.finish();
        std::printf("%s\n", path.toLocal8Bit().constData());
        std::fflush(stdout);
        // The opener is waited for: it may be refused only once it ran.
        int status = -1;
        joken::ui::openWithDesktop(QUrl::fromLocalFile(path), &app, [&](joken::ui::OpenResult result) {
            if (result != joken::ui::OpenResult::Opened) {
                std::fprintf(stderr, "no program opened %s\n", path.toLocal8Bit().constData());
            }
            status = result == joken::ui::OpenResult::Opened ? 0 : 1;
            app.quit();
        });
        if (status < 0) {
            app.exec();
        }
        return status;
    } catch (const joken::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
