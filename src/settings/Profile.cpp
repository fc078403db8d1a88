#include "settings/Profile.h"

// Placeholder: the profile reader/writer lands with the settings work.
namespace joken {
QString GetIniValue(const QString&, const QString&, const QString&) { return {}; }
void PutIniValue(const QString&, const QString&, const QString&, const QString&) {}
void RemoveIniKey(const QString&, const QString&, const QString&) {}
bool FileExists(const QString&) { return false; }
} // namespace joken
