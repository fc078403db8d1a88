#pragma once

// What a read-only SQLite connection lets a statement do, decided by SQLite
// itself as it compiles the statement (its authorizer): read tables and
// views, call functions, read settings. Writing, ATTACH and DETACH, a PRAGMA
// that changes anything and functions that reach outside the database
// (load_extension, files) are refused, whatever text a report holds, so a
// query can neither switch query_only off nor load code. The refusal is
// remembered, so that the error can say what was refused rather than
// SQLite's "not authorized".

#include <QString>
#include <mutex>

namespace joken::odbc::detail {

class SqliteReadOnly
{
public:
    // SQLite's authorizer: `self` is a SqliteReadOnly. Gives SQLITE_OK or
    // SQLITE_DENY. Runs on the thread that prepares the statement.
    static int authorize(void* self, int action, const char* first, const char* second, const char* database,
        const char* trigger);

    // What the last refusal refused ("ATTACH", "PRAGMA journal_mode",
    // "load_extension()"), and forgets it; empty when nothing was refused.
    QString takeRefusal();

private:
    int refuse(QString what);

    std::mutex m_lock;
    QString m_refused;
};

} // namespace joken::odbc::detail
