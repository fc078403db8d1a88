#include "platform/credentials/Credentials.h"

// Placeholder until password keeping lands: nothing is kept.
namespace joken::credentials {
bool StorePassword(const QString&, const QString&) { return false; }
std::optional<QString> LoadPassword(const QString&) { return std::nullopt; }
} // namespace joken::credentials
