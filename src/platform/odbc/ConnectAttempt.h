#pragma once

// Opening a session on a thread of its own, so that the caller can stop
// waiting: when the time is up or the caller gives up. A driver call that
// connects cannot be cancelled (a server that accepts and never answers
// keeps MariaDB's driver waiting for minutes, whatever its login timeout),
// so an attempt given up goes on in the driver; its thread frees the session
// when the driver returns (disconnecting it if it did connect).

#include "platform/odbc/Handles.h"
#include "platform/odbc/Odbc.h"

#include <memory>
#include <stop_token>

namespace joken::odbc::detail {

// Connects `session` and waits for it at most `seconds` (0: as long as the
// driver takes) and until stop is requested on `abandon`. Throws the
// driver's error, or an error of our own: SQLSTATE HYT01 when the time is
// up, HY008 when abandoned.
void connectWithin(const std::shared_ptr<Session>& session, const Login& login, const SessionOptions& options,
    int seconds, std::stop_token abandon);

// Threads of connects that are still in the driver (given up, or ending).
int connectThreadsRunning() noexcept;

} // namespace joken::odbc::detail
