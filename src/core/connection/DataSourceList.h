#pragma once

#include <QStringList>

namespace joken {

// The machine's data sources, user ones then system ones, as the driver
// manager returns them; repeated names stay. Empty when the driver manager
// cannot be asked: the list only offers names, and a name can still be
// typed. Never fails and never shows anything.
QStringList machineDataSourceNames();

} // namespace joken
