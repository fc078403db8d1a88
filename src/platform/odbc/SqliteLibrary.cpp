#include "platform/odbc/SqliteLibrary.h"

#include "platform/odbc/SqliteReadOnly.h"
#include "platform/odbc/SqliteRowWatch.h"

#include <dlfcn.h>

namespace joken::odbc::detail {
namespace {

// From sqlite3.h (SQLite's stable interface); the header is not needed for
// the few calls made here.
constexpr int kSqliteOk = 0;
constexpr int kConfigMultiThread = 2;
constexpr int kConfigSerialized = 3;
constexpr int kConfigMemoryStatistics = 9;
using Config = int (*)(int, ...);
using AutoExtension = int (*)(void (*)());
using Shutdown = int (*)();
using Interrupt = void (*)(void*);
constexpr int kDbConfigEnableLoadExtension = 1005;
constexpr int kDbConfigEnableFts3Tokenizer = 1004;
constexpr int kDbConfigDefensive = 1010;
constexpr int kDbConfigTrustedSchema = 1017;
constexpr int kLimitAttached = 7;
constexpr unsigned kTraceRow = 0x04;

// Where the connection that SQLite opens on this thread goes, while a
// session connects (ConnectionCatch); null otherwise.
thread_local std::atomic<void*>* t_catch = nullptr;

int noteConnection(void* connection, const char**, const void*)
{
    if (t_catch) {
        t_catch->store(connection);
    }
    return kSqliteOk;
}

template <typename Function> Function symbol(void* library, const char* name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}

} // namespace

// Never unloaded once loaded (RTLD_NODELETE): the library's setting and the
// registered extension then hold for the rest of the process, whichever
// session ends first.
SqliteLibrary::SqliteLibrary()
    : m_library(dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
{
    if (!m_library) {
        return; // no SQLite here: nothing to set up
    }
    const auto config = symbol<Config>(m_library, "sqlite3_config");
    const auto autoExtension = symbol<AutoExtension>(m_library, "sqlite3_auto_extension");
    const auto shutdown = symbol<Shutdown>(m_library, "sqlite3_shutdown");
    const auto interrupt = symbol<Interrupt>(m_library, "sqlite3_interrupt");
    if (!config || !autoExtension || !shutdown || !interrupt) {
        return;
    }
    m_enableLoadExtension = symbol<decltype(m_enableLoadExtension)>(m_library, "sqlite3_enable_load_extension");
    m_dbConfig = symbol<decltype(m_dbConfig)>(m_library, "sqlite3_db_config");
    m_setAuthorizer = symbol<decltype(m_setAuthorizer)>(m_library, "sqlite3_set_authorizer");
    m_limit = symbol<decltype(m_limit)>(m_library, "sqlite3_limit");
    m_traceV2 = symbol<decltype(m_traceV2)>(m_library, "sqlite3_trace_v2");
    // Refused (SQLITE_MISUSE) once SQLite is in use: the modes then stay.
    const bool unlocked = config(kConfigMultiThread) == kSqliteOk;
    if (unlocked) {
        (void)config(kConfigMemoryStatistics, 0);
    }
    // Registering twice is one registration; this also starts SQLite.
    if (autoExtension(reinterpret_cast<void (*)()>(&noteConnection)) != kSqliteOk) {
        if (unlocked) { // no connection is open yet: back to SQLite's locks
            (void)shutdown();
            (void)config(kConfigSerialized);
        }
        return;
    }
    m_interrupt = interrupt;
}

SqliteLibrary::~SqliteLibrary()
{
    if (m_library) {
        dlclose(m_library);
    }
}

void SqliteLibrary::interrupt(void* connection) const
{
    if (m_interrupt && connection) {
        m_interrupt(connection);
    }
}

bool SqliteLibrary::lockDown(void* connection, SqliteReadOnly& rules, SqliteRowWatch& rows) const
{
    if (!m_interrupt || !connection || !m_enableLoadExtension || !m_dbConfig || !m_setAuthorizer || !m_limit
        || !m_traceV2) {
        return false;
    }
    SqliteRowWatch::Calls calls;
    calls.columnCount = symbol<decltype(calls.columnCount)>(m_library, "sqlite3_column_count");
    calls.columnValue = symbol<decltype(calls.columnValue)>(m_library, "sqlite3_column_value");
    calls.valueType = symbol<decltype(calls.valueType)>(m_library, "sqlite3_value_type");
    calls.valueBytes = symbol<decltype(calls.valueBytes)>(m_library, "sqlite3_value_bytes");
    calls.valueText = symbol<decltype(calls.valueText)>(m_library, "sqlite3_value_text");
    calls.columnName = symbol<decltype(calls.columnName)>(m_library, "sqlite3_column_name");
    if (!calls.complete()) {
        return false;
    }
    rows.setCalls(calls);
    // The driver turns extension loading on for a data source's LoadExt;
    // from here on neither load_extension() nor the C call loads anything.
    if (m_enableLoadExtension(connection, 0) != kSqliteOk
        || m_dbConfig(connection, kDbConfigEnableLoadExtension, 0, nullptr) != kSqliteOk) {
        return false;
    }
    // Best effort where SQLite is older than these settings: the
    // authorizer below holds on its own.
    (void)m_dbConfig(connection, kDbConfigEnableFts3Tokenizer, 0, nullptr);
    (void)m_dbConfig(connection, kDbConfigDefensive, 1, nullptr);
    (void)m_dbConfig(connection, kDbConfigTrustedSchema, 0, nullptr);
    (void)m_limit(connection, kLimitAttached, 0);
    return m_setAuthorizer(connection, &SqliteReadOnly::authorize, &rules) == kSqliteOk
        && m_traceV2(connection, kTraceRow, &SqliteRowWatch::onRow, &rows) == kSqliteOk;
}

SqliteLibrary::ConnectionCatch::ConnectionCatch(std::atomic<void*>& connection)
    : m_previous(t_catch)
{
    t_catch = &connection;
}

SqliteLibrary::ConnectionCatch::~ConnectionCatch()
{
    t_catch = m_previous;
}

} // namespace joken::odbc::detail
