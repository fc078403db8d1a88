// x11_grab WINDOW-ID FILE.png: saves a window of the X server as a PNG, for
// the tutorial's screenshots of the real program under Xvfb
// (scripts/tutorial-screenshots.sh).

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: x11_grab WINDOW-ID FILE.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    bool ok = false;
    const WId id = QString::fromLocal8Bit(argv[1]).toULongLong(&ok, 0);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!ok || !screen) {
        std::fprintf(stderr, "x11_grab: no window id or no screen\n");
        return 2;
    }
    const QPixmap shot = screen->grabWindow(id);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "x11_grab: could not grab or save\n");
        return 1;
    }
    return 0;
}
