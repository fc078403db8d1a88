/*
 * Decides from environment variables alone whether a window can open, so it needs no application
 * object. A named display server settles it at once; otherwise the platform list is searched for
 * one that draws without a server. The message for the negative case goes to standard error.
 */
#include "platform/ui/Display.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace joken::ui {
namespace {

// Qt's platforms that draw without a display server.
bool needsNoDisplay(const QString& platform)
{
    static const QStringList headless { QStringLiteral("offscreen"), QStringLiteral("minimal"),
        QStringLiteral("minimalegl"), QStringLiteral("vnc"), QStringLiteral("linuxfb"),
        QStringLiteral("eglfs"), QStringLiteral("vkkhrdisplay") };
    return headless.contains(platform);
}

} // namespace

bool displayAvailable()
{
    // A variable that is set but empty counts as not set.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return true;
    }
    // "name:options", or several such to try in turn, split by ";".
    const QStringList platforms = qEnvironmentVariable("QT_QPA_PLATFORM").split(QLatin1Char(';'));
    // One match anywhere in the list is enough: "xcb;offscreen:x" gives "xcb", then "offscreen",
    // and the second returns true. An unset variable splits into one empty entry, which matches
    // nothing.
    for (const QString& entry : platforms) {
        if (needsNoDisplay(entry.section(QLatin1Char(':'), 0, 0).trimmed())) {
            return true;
        }
    }
    return false;
}

void tellNoDisplay(const char* program)
{
    const QString line = QStringLiteral("%1: 画面 (ディスプレイ) がありません。 (no display: "
                                        "DISPLAY/WAYLAND_DISPLAY is not set)\n")
                             .arg(QString::fromUtf8(program));
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace joken::ui
