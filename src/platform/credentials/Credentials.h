#pragma once

#include <QString>
#include <optional>

namespace joken::credentials {

// Keeps one password per settings file (keyed by the file's absolute path) in
// protected form: the desktop's Secret Service, else sealed with a per-user
// key. Returns false when it could not be kept. Never shows anything.
bool StorePassword(const QString& settingsFile, const QString& password);

// The password kept for that settings file, if any: the Secret Service's copy
// first, then the sealed one. Never shows anything.
std::optional<QString> LoadPassword(const QString& settingsFile);

// The text both stores are keyed by: the absolute path of the settings file,
// with its folder's symbolic links resolved when the folder exists, so that
// one file reached by two spellings keeps one password.
QString SettingsFileKey(const QString& settingsFile);

} // namespace joken::credentials
