#pragma once

// The system's SQLite library, which the SQLite ODBC driver runs on, set up
// for the way this program uses a connection: by one thread at a time,
// except for a cancel.
//  - SQLite locks a connection around every call it takes and keeps
//    statistics of its memory under a process-wide lock: about 50 lock pairs
//    for each row a SELECT returns through the driver, a quarter of a bare
//    fetch's instructions, and atomic ones once the process has a second
//    thread. Neither is needed here (the multi-thread mode and no memory
//    statistics; nothing reads them, the driver included). Both can be set
//    only before SQLite first opens a database, which is why each session
//    does it before it connects; later it changes nothing.
//  - Without SQLite's lock the driver's own cancel (SQLCancel) is unsafe: it
//    also closes the statement, from the cancelling thread, while the query
//    runs on another. So the session learns the SQLite connection that the
//    driver opens as it connects (an extension SQLite calls for every new
//    connection) and stops a query with sqlite3_interrupt, which SQLite
//    makes for another thread: the query then fails on its own thread.

#include <atomic>

namespace joken::odbc::detail {

class SqliteReadOnly;
class SqliteRowWatch;

class SqliteLibrary
{
public:
    // Loads the library if there is one, for the rest of the process, and
    // sets it up (above).
    SqliteLibrary();
    ~SqliteLibrary();
    SqliteLibrary(const SqliteLibrary&) = delete;
    SqliteLibrary& operator=(const SqliteLibrary&) = delete;

    // Stops what runs on `connection` (caught by a ConnectionCatch). Safe
    // from any thread while the connection is open.
    void interrupt(void* connection) const;

    // Makes `connection` (caught by a ConnectionCatch, on the thread that
    // opened it) read-only in SQLite itself: `rules` decide each statement
    // as it is compiled, and code can no longer be loaded into it; `rows`
    // sees each row before the driver copies it. False when the library
    // lacks a call for it: the connection must not be used.
    bool lockDown(void* connection, SqliteReadOnly& rules, SqliteRowWatch& rows) const;

    // While this object lives, a SQLite connection opened on this thread
    // (in the driver's connect) is stored in `connection`.
    class ConnectionCatch
    {
    public:
        explicit ConnectionCatch(std::atomic<void*>& connection);
        ~ConnectionCatch();
        ConnectionCatch(const ConnectionCatch&) = delete;
        ConnectionCatch& operator=(const ConnectionCatch&) = delete;

    private:
        std::atomic<void*>* m_previous;
    };

private:
    void* m_library = nullptr;
    void (*m_interrupt)(void*) = nullptr;
    int (*m_enableLoadExtension)(void*, int) = nullptr;
    int (*m_dbConfig)(void*, int, ...) = nullptr;
    int (*m_setAuthorizer)(void*, int (*)(void*, int, const char*, const char*, const char*, const char*), void*)
        = nullptr;
    int (*m_limit)(void*, int, int) = nullptr;
    int (*m_traceV2)(void*, unsigned, int (*)(unsigned, void*, void*, void*), void*) = nullptr;
};

} // namespace joken::odbc::detail
