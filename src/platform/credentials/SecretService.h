#pragma once

#include <QString>
#include <optional>

// The desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC) through
// libsecret. One item per settings file, found by the attributes
// product = "joken" and path = the settings file's key.
namespace joken::credentials::secret_service {

// True when a session bus is there and a Secret Service on it answers with a
// default collection. Never starts a bus; gives up within a few seconds.
bool available();

// How the service answered a store.
struct StoreAnswer
{
    enum class Kind {
        Kept,
        Locked, // the keyring is locked and was not unlocked
        Refused, // the service answered with an error (access denied, ...)
        NoAnswer, // it did not answer in time
    };
    Kind kind = Kind::Kept;
    QString words; // the service's own message, when it gave one
};
StoreAnswer store(const QString& key, const QString& password);
// What a lookup found: the password, or nothing; `locked` when the keyring
// holds an entry for the key but is locked and was not unlocked.
struct LookupAnswer
{
    std::optional<QString> password;
    bool locked = false;
};
LookupAnswer lookup(const QString& key);
bool clear(const QString& key);

} // namespace joken::credentials::secret_service
