#pragma once

#include <QString>
#include <optional>

namespace joken::credentials {

// Passwords sealed with libsodium (crypto_secretbox) under a random key of the
// user's own. The key lives in keyDir (folder 0700, file 0600); each sealed
// password in its own file in dataDir (folder 0700, file 0600) named after a
// hash of the settings file's key. Files are replaced atomically.
class SealedStore
{
public:
    SealedStore(QString keyDir, QString dataDir);

    // $XDG_CONFIG_HOME/joken for the key, $XDG_DATA_HOME/joken for the data.
    static SealedStore forCurrentUser();

    // Seals the password and returns the sealed file's path. Throws
    // joken::Error (File, Credentials) naming the file or folder that could
    // not be written or used; an existing key is never replaced.
    QString store(const QString& key, const QString& password) const;
    // Nothing when there is no sealed copy, no user key, or the copy was not
    // sealed with this user's key for this settings file.
    std::optional<QString> load(const QString& key) const;
    // Removes the sealed copy; true when none is left.
    bool remove(const QString& key) const;

    QString keyFilePath() const;
    QString sealedFilePath(const QString& key) const;

private:
    QString m_keyDir;
    QString m_dataDir;
};

} // namespace joken::credentials
