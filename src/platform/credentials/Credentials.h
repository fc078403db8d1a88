#pragma once

#include <QString>
#include <optional>

namespace joken::credentials {

// Where storePassword kept a password, and what the desktop's keyring said.
struct KeptPassword
{
    enum class Keyring {
        Absent, // no Secret Service answers: the sealed file is the normal place
        Kept, // the keyring holds it
        Locked, // a keyring answered but is locked
        Refused, // a keyring answered but refused (or did not answer in time)
    };
    Keyring keyring = Keyring::Absent;
    QString keyringWords; // the keyring's own words when it refused
    QString sealedFile; // the sealed copy's path, when that holds it

    bool inKeyring() const { return keyring == Keyring::Kept; }
    // The keyring answered but did not take it: worth telling the user.
    bool keyringFailed() const { return keyring == Keyring::Locked || keyring == Keyring::Refused; }
    // Why the keyring did not take it, in words for the user (empty when it did or is absent).
    QString keyringProblem() const;
};

// Keeps one password per settings file (keyed by the file's absolute path) in
// protected form: the desktop's Secret Service, else sealed with a per-user
// key. Throws joken::Error (Credentials; its place the sealed store's file)
// when neither could keep it; the description names both causes. Never
// shows anything.
KeptPassword storePassword(const QString& settingsFile, const QString& password);

// The password kept for that settings file, if any: the Secret Service's copy
// first, then the sealed one. Never shows anything.
// `keyringLocked` (when given) tells that nothing was found because the
// keyring that holds the password is locked.
std::optional<QString> loadPassword(const QString& settingsFile, bool* keyringLocked = nullptr);

// The text both stores are keyed by: the absolute path of the settings file,
// with its folder's symbolic links resolved when the folder exists, so that
// one file reached by two spellings keeps one password.
QString settingsFileKey(const QString& settingsFile);

} // namespace joken::credentials
