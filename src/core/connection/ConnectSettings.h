#pragma once

#include <QString>
#include <optional>

namespace joken {

// The three connection settings. Only the data source and the user go into
// CONNECT.INI (section "CONNECT", keys "DSN" and "UID"); the password is kept
// in protected form for that file alone.
struct ConnectSettings
{
    ConnectSettings() = default;
    ConnectSettings(QString dsnValue, QString uidValue, QString pwdValue, std::optional<int> timeout = {})
        : dsn(std::move(dsnValue))
        , uid(std::move(uidValue))
        , pwd(std::move(pwdValue))
        , timeoutSeconds(timeout)
    {
    }

    QString dsn;
    QString uid;
    QString pwd;
    // Seconds to wait for the connection and each query (CONNECT.INI's
    // TIMEOUT key; 0: no limit). Nothing: take CONNECT.INI's.
    std::optional<int> timeoutSeconds;
};

// CONNECT.INI in the given report folder.
QString ConnectIniPathIn(const QString& programDir);

// The saved password: a non-empty "PWD" key in the file (older files keep
// working), else the password kept in protected form for this file, else
// the empty text; the empty text when the file is not there. Needs no window.
QString ReadSavedPassword(const QString& iniPath);

// DSN, UID and TIMEOUT as the file holds them, no password (the store is
// not asked). Throws joken::Error (InvalidSetting, with the place) for a
// TIMEOUT that is not a number of seconds from 0.
ConnectSettings LoadConnectNames(const QString& iniPath);

// CONNECT.INI's TIMEOUT in seconds: 0 when the key (or the file) is not there.
// Throws as LoadConnectNames.
int LoadConnectTimeout(const QString& iniPath);

// DSN and UID as the file holds them, the password by ReadSavedPassword.
ConnectSettings LoadConnectSettings(const QString& iniPath);

// Saves settings that connected: DSN and UID written to the file, any "PWD"
// key removed, the password kept only in protected form. A CONNECT.INI that
// is a symbolic link, a folder or a device is refused (joken::Error, File)
// and nothing is saved; it is never followed for writing. Otherwise a part
// that cannot be saved is passed over; the file is never left half written.
void SaveConnectSettings(const QString& iniPath, const ConnectSettings& settings);

} // namespace joken
