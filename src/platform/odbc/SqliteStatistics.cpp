#include "platform/odbc/SqliteStatistics.h"

#include <dlfcn.h>

namespace joken::odbc::detail {
namespace {

// From sqlite3.h (part of SQLite's stable interface); the header is not
// needed for one call.
constexpr int kSqliteConfigMemstatus = 9;
using SqliteConfig = int (*)(int, ...);

} // namespace

SqliteStatisticsOff::SqliteStatisticsOff()
    : m_library(dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL))
{
    if (!m_library) {
        return; // no SQLite here: nothing to set
    }
    // Refused (SQLITE_MISUSE) once SQLite is in use, which changes nothing.
    if (const auto config = reinterpret_cast<SqliteConfig>(dlsym(m_library, "sqlite3_config"))) {
        (void)config(kSqliteConfigMemstatus, 0);
    }
}

SqliteStatisticsOff::~SqliteStatisticsOff()
{
    if (m_library) {
        dlclose(m_library);
    }
}

} // namespace joken::odbc::detail
