#pragma once

#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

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
    // The password is CONNECT.INI's clear PWD= key (an older file): the first
    // connection with it moves it into protected keeping.
    bool passwordFromFile = false;
    // Why no saved password could be read (a locked keyring); told with a
    // connection that fails. Empty otherwise.
    QString passwordProblem;
    // Seconds to wait for the connection and each query (CONNECT.INI's
    // TIMEOUT key; 0: no limit). Nothing: take CONNECT.INI's.
    std::optional<int> timeoutSeconds;
};

// CONNECT.INI in the given report folder.
QString connectIniPathIn(const QString& programDir);

// The saved password: a non-empty "PWD" key in the file (older files keep
// working), else the password kept in protected form for this file, else
// the empty text; the empty text when the file is not there. Needs no window.
QString readSavedPassword(const QString& iniPath);

// Puts the saved password (as readSavedPassword) into the settings, and
// whether it is the file's clear PWD= key.
void fillSavedPassword(const QString& iniPath, ConnectSettings& settings);

// DSN, UID and TIMEOUT as the file holds them, no password (the store is
// not asked). Throws joken::Error (InvalidSetting, with the place) for a
// TIMEOUT that is not a number of seconds from 0.
ConnectSettings loadConnectNames(const QString& iniPath);

// CONNECT.INI's TIMEOUT in seconds: 0 when the key (or the file) is not there.
// Throws as loadConnectNames.
int loadConnectTimeout(const QString& iniPath);

// DSN and UID as the file holds them, the password by readSavedPassword.
ConnectSettings loadConnectSettings(const QString& iniPath);

// What saving connection settings came to, part by part. Code decides on
// the fields; the texts are for the user (Japanese).
struct SavedSettings
{
    // Where the password that connected is kept now.
    enum class PasswordPlace {
        Keyring, // the desktop's keyring
        SealedFile, // sealed in a file of the user's own (sealedFile)
        ClearKey, // only as CONNECT.INI's clear PWD= key: the protected store failed
        Nowhere, // not saved at all: the next connection asks for it
    };
    PasswordPlace password = PasswordPlace::Keyring;
    QString sealedFile;
    bool namesWritten = true; // DSN and UID are in CONNECT.INI
    bool clearKeyLeft = false; // kept in protected form, but PWD= could not be removed
    // Every part that was not saved, with its kind and place.
    std::vector<Error> failures;
    // The keyring answered but did not take the password (locked, refused).
    QString keyringProblem;

    bool passwordKept() const
    {
        return password == PasswordPlace::Keyring || password == PasswordPlace::SealedFile;
    }
    bool complete() const { return failures.empty() && !clearKeyLeft; }
    // What was not saved and where the password is now; empty when all was saved.
    QString warning() const;
    // What to show: the warning, else a note when the keyring did not take
    // the password and the sealed file holds it; else nothing.
    QStringList messages() const;
};

// Saves settings that connected: the password first, in protected form;
// then DSN and UID written to the file, and the "PWD" key removed only when
// the password is kept in protected form (when it is not, an existing PWD=
// key is set to the password that connected, so it is never lost). A
// CONNECT.INI that is a symbolic link, a folder or a device is refused
// (joken::Error, File) and nothing is saved; it is never followed for
// writing. Every other part that cannot be saved is told in the result;
// the file is never left half written.
SavedSettings saveConnectSettings(const QString& iniPath, const ConnectSettings& settings);

// After a connection with CONNECT.INI's clear PWD= key: keeps the password
// in protected form and then removes the key; when the protected store
// fails the key stays. Never throws; the result tells what happened.
SavedSettings movePlainPassword(const QString& iniPath, const QString& password);

} // namespace joken
