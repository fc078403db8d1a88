#pragma once

#include <QString>

#include <optional>

namespace joken::credentials {

// Keeps one password per settings file (keyed by the file's absolute path) in
// protected form: the desktop's Secret Service, else sealed with a per-user
// key. Returns false when it could not be kept. Never shows anything.
bool StorePassword(const QString& settingsFile, const QString& password);

// The password kept for that settings file, if any.
std::optional<QString> LoadPassword(const QString& settingsFile);

} // namespace joken::credentials
