#include "settings/TextFile.h"

// Placeholder: lands with the settings work.
namespace joken {
QString ReadTextFile(const QString&) { return {}; }
} // namespace joken
