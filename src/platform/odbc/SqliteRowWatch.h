#pragma once

// SQLite keeps a text with a NUL character in it whole, but its ODBC driver
// hands over only what comes before the first NUL: 'a' || char(0) || '=b'
// would arrive as "a", cut in silence. SQLite shows each row to a trace
// callback before the driver copies it; this one looks for a NUL in the
// row's texts, so that the cursor can refuse the value rather than pass on
// a part of it.

#include <QString>
#include <atomic>
#include <optional>

namespace joken::odbc::detail {

class SqliteRowWatch
{
public:
    // The calls the callback makes, from the library the driver runs on.
    struct Calls
    {
        int (*columnCount)(void*) = nullptr;
        // The cell as SQLite holds it: no conversion, no lock (the value is
        // read on the thread that steps the statement, as the driver does).
        void* (*columnValue)(void*, int) = nullptr;
        int (*valueType)(void*) = nullptr;
        int (*valueBytes)(void*) = nullptr;
        const unsigned char* (*valueText)(void*) = nullptr;
        const char* (*columnName)(void*, int) = nullptr;

        bool complete() const
        {
            return columnCount && columnValue && valueType && valueBytes && valueText && columnName;
        }
    };

    void setCalls(const Calls& calls) { m_calls = calls; }

    // SQLite's trace callback (SQLITE_TRACE_ROW): `self` is a SqliteRowWatch,
    // `statement` the statement that has a row. Runs on the stepping thread.
    static int onRow(unsigned event, void* self, void* statement, void* unused);

    // The name of the first column seen holding a text with a NUL since the
    // last call, and forgets it; nothing when there was none.
    std::optional<QString> takeColumnWithNul();

private:
    Calls m_calls;
    std::atomic<bool> m_seen { false };
    QString m_column; // written before m_seen is set, read after it is taken
};

} // namespace joken::odbc::detail
