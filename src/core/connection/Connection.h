#pragma once

#include "core/connection/ConnectSettings.h"
#include "platform/odbc/Odbc.h"

#include <stop_token>

namespace joken {

// Opens the connection on the data source with the settings, closing it
// first when it is open: read-only (every transaction is rolled back), with
// the settings' timeout for the connect and for the query's first row.
// Requesting stop on `abandon`'s source gives the connect up. Throws
// joken::Error (Database) with the driver's words (a password the driver
// repeats is masked there), or with SQLSTATE HYT01 when the timeout passed
// and HY008 when the connect was given up.
void openConnection(
    odbc::Connection& connection, const ConnectSettings& settings, std::stop_token abandon = {});

// A connect given up (timed out or stopped) may still be in its driver, on
// a thread of its own. A front end that ends meanwhile flushes its output
// and ends with _exit, so that no exit handler runs under that thread.
bool connectsStillRunning();

} // namespace joken
