#pragma once

// SQLite keeps statistics of its memory use (sqlite3_memory_used and the
// like), which neither this program nor the SQLite ODBC driver reads, and
// takes a process-wide lock around every allocation to keep them: about 25
// lock pairs for each row a SELECT returns through the driver, a tenth of a
// bare fetch's instructions, and atomic ones once the process has a second
// thread. They can be switched off only before SQLite first opens a
// database, so a session does it before it connects.
//
// Nothing else changes: SQLite's own locking of a connection (its threading
// mode) stays as the library was built, because a cancel reaches the driver
// from another thread while a query runs.

namespace joken::odbc::detail {

class SqliteStatisticsOff
{
public:
    // Loads the system's SQLite library, if there is one, and switches its
    // statistics off unless it is already in use. Keeps it loaded while
    // this object lives, so that the setting holds for the driver too.
    SqliteStatisticsOff();
    ~SqliteStatisticsOff();
    SqliteStatisticsOff(const SqliteStatisticsOff&) = delete;
    SqliteStatisticsOff& operator=(const SqliteStatisticsOff&) = delete;

private:
    void* m_library = nullptr;
};

} // namespace joken::odbc::detail
