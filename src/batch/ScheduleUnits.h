#pragma once

#include <QString>
#include <QStringList>

namespace joken::batch {

// The two systemd user units that run one report on a calendar: a oneshot
// service running joken-batch, and a timer that starts it.
struct ScheduleUnits
{
    QString name; // without suffix: joken-report-<folder>-<hash>
    QString service; // the text of <name>.service
    QString timer; // the text of <name>.timer
};

// The unit name for a report folder (its canonical path): the folder's own
// name escaped as systemd-escape does, and a short hash of the whole path
// so that two folders of the same name never share units.
QString scheduleUnitName(const QString& canonicalFolder);

// A command line as systemd's ExecStart= reads it back into exactly these
// arguments: each one double-quoted, with %, $, quotes, backslashes and
// control characters escaped. No shell is involved.
QString execStartLine(const QStringList& command);

// The units that run `command` (the program's absolute path first) on the
// calendar `onCalendar` (systemd's own syntax, checked by the caller).
ScheduleUnits scheduleUnits(const QString& canonicalFolder, const QString& onCalendar, const QStringList& command);

} // namespace joken::batch
