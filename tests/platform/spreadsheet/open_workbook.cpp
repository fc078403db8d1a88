// Writes a one-cell workbook into the folder given and shows it with the
// desktop's own opener; prints the file's path. For the opener test, which
// runs it on a display of its own.

#include "platform/spreadsheet/Spreadsheet.h"

#include <QApplication>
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
        joken::spreadsheet::Application excel(options);
        joken::spreadsheet::Workbook& book = excel.Workbooks().Add();
        book.ActiveSheet().Range(QStringLiteral("A1")).setValue(QStringLiteral("開く"));
        excel.setVisible(true);
        std::printf("%s\n", book.FullName().toLocal8Bit().constData());
        return 0;
    } catch (const joken::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
