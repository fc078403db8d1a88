#pragma once

#include "core/connection/ConnectSettings.h"
#include "platform/odbc/Odbc.h"

namespace joken {

// Opens the connection on the data source with the settings, closing it
// first when it is open: read-only (every transaction is rolled back), with
// the settings' timeout. Throws joken::Error (Database) with the driver's
// words; a password the driver repeats is masked there.
void openConnection(odbc::Connection& connection, const ConnectSettings& settings);

} // namespace joken
