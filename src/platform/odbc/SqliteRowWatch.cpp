/*
 * Looks through each row SQLite reports for a text with a NUL in it and holds the first such
 * column's name until takeColumnWithNul() collects it. While m_seen is set, onRow() leaves later
 * rows alone; collecting the name opens the watch again.
 */
#include "platform/odbc/SqliteRowWatch.h"

#include <cstring>
#include <utility>

namespace joken::odbc::detail {
namespace {

constexpr int kText = 3; // SQLITE_TEXT

} // namespace

int SqliteRowWatch::onRow(unsigned, void* self, void* statement, void*)
{
    auto* watch = static_cast<SqliteRowWatch*>(self);
    // The pointers are called without a check, so setCalls() must have filled them before the
    // callback runs.
    const Calls& c = watch->m_calls;
    if (watch->m_seen.load(std::memory_order_relaxed)) {
        return 0; // the first one is what is told
    }
    const int columns = c.columnCount(statement);
    for (int j = 0; j < columns; ++j) {
        void* value = c.columnValue(statement, j);
        if (c.valueType(value) != kText) {
            continue;
        }
        // A TEXT value is read as it is stored: no conversion happens here.
        const int bytes = c.valueBytes(value);
        const auto* text = c.valueText(value);
        // The length comes from SQLite, so the search goes past a NUL: 'a', NUL, '=b' counts 4
        // bytes and memchr stops at the second.
        if (text && bytes > 0 && std::memchr(text, 0, static_cast<std::size_t>(bytes))) {
            const char* name = c.columnName(statement, j);
            watch->m_column = QString::fromUtf8(name ? name : "");
            // Pairs with the acquire load in takeColumnWithNul(): whoever sees the flag also sees
            // the name.
            watch->m_seen.store(true, std::memory_order_release);
            return 0;
        }
    }
    return 0;
}

std::optional<QString> SqliteRowWatch::takeColumnWithNul()
{
    if (!m_seen.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    QString column = std::exchange(m_column, QString());
    m_seen.store(false, std::memory_order_relaxed);
    return column;
}

} // namespace joken::odbc::detail
