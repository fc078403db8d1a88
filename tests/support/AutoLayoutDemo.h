#pragma once

#include "support/TestData.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace joken::test {

// The demo report's MAIN.INI with [FORM] LAYOUT=AUTO and without a single
// coordinate: no TOP or LEFT, no window HEIGHT or WIDTH (the lists and
// fields keep their own WIDTH).
inline QString demoWithoutCoordinates()
{
    QFile demo(sourcePath(QStringLiteral("demo/MAIN.INI")));
    if (!demo.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines;
    QString section;
    for (const QString& line : QString::fromUtf8(demo.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            section = line;
        }
        const bool form = section == QLatin1String("[FORM]");
        if (line.startsWith(QLatin1String("TOP=")) || line.startsWith(QLatin1String("LEFT="))
            || (form && (line.startsWith(QLatin1String("HEIGHT=")) || line.startsWith(QLatin1String("WIDTH="))))) {
            continue;
        }
        lines << line;
        if (line == QLatin1String("[FORM]")) {
            lines << QStringLiteral("LAYOUT=AUTO");
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace joken::test
