#include "platform/odbc/SqliteLibrary.h"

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
