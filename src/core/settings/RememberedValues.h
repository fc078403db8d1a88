#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace joken {

// One condition's value as a report's last Print left it.
struct RememberedValue
{
    int index = 0; // the CONTROL number
    QString typeWord; // its TYPE then
    QString text;
    QStringList checked {}; // a multi-choice list's ticked entries
    bool operator==(const RememberedValue&) const = default;
};

// Where the values of a report folder are kept for this user:
// $XDG_STATE_HOME/joken/ (~/.local/state/joken/ without it), one file per
// folder, named from a hash of the folder's canonical path, which the file
// also holds. Never inside the report folder.
QString rememberedValuesPath(const QString& reportFolder);

// The values kept for the folder; none when there is no file, or it cannot
// be read, is not whole or belongs to another folder.
QList<RememberedValue> readRememberedValues(const QString& reportFolder);

// Replaces the kept values of the folder (the file is replaced whole).
// Throws joken::Error (File, with the file as its place) when they could
// not be written.
void saveRememberedValues(const QString& reportFolder, const QList<RememberedValue>& values);

} // namespace joken
