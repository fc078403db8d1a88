#pragma once

#include <QString>

namespace joken {

// The three connection settings. Only the data source and the user go into
// CONNECT.INI (section "CONNECT", keys "DSN" and "UID"); the password is kept
// in protected form for that file alone.
struct ConnectSettings
{
    QString dsn;
    QString uid;
    QString pwd;
};

// CONNECT.INI in the given report folder.
QString ConnectIniPathIn(const QString& programDir);

// The saved password: a non-empty "PWD" key in the file (older files keep
// working), else the password kept in protected form for this file, else
// the empty text; the empty text when the file is not there. Needs no window.
QString ReadSavedPassword(const QString& iniPath);

// DSN and UID as the file holds them, no password (the store is not asked).
ConnectSettings LoadConnectNames(const QString& iniPath);

// DSN and UID as the file holds them, the password by ReadSavedPassword.
ConnectSettings LoadConnectSettings(const QString& iniPath);

// Saves settings that connected: DSN and UID written to the file, any "PWD"
// key removed, the password kept only in protected form. A part that cannot
// be saved is passed over; the file itself is never left half written.
void SaveConnectSettings(const QString& iniPath, const ConnectSettings& settings);

} // namespace joken
