#include "platform/odbc/SqliteReadOnly.h"

#include <array>
#include <string_view>
#include <utility>

namespace joken::odbc::detail {
namespace {

// From sqlite3.h (SQLite's stable interface).
constexpr int kOk = 0;
constexpr int kDeny = 1;
constexpr int kPragma = 19;
constexpr int kRead = 20;
constexpr int kSelect = 21;
constexpr int kTransaction = 22;
constexpr int kUpdate = 23;
constexpr int kFunction = 31;
constexpr int kSavepoint = 32;
constexpr int kRecursive = 33;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

template <std::size_t N> bool among(const std::array<std::string_view, N>& names, const char* name)
{
    if (!name) {
        return false;
    }
    for (const std::string_view candidate : names) {
        if (equalsIgnoringCase(candidate, name)) {
            return true;
        }
    }
    return false;
}

// Functions that reach outside the database: loading code, reading or
// writing files (the shell's and the driver's import/export extensions,
// should a data source load one), registering a tokenizer by address.
constexpr std::array<std::string_view, 13> kOutsideFunctions { "load_extension", "fts3_tokenizer", "readfile",
    "writefile", "edit", "fsdir", "import_csv", "export_csv", "export_html", "export_xml", "blob_import",
    "blob_export", "zipfile" };

// PRAGMAs that only read: given nothing, or (the first ones) a table's name.
constexpr std::array<std::string_view, 10> kPragmasOverATable { "table_info", "table_xinfo", "table_list",
    "index_list", "index_info", "index_xinfo", "foreign_key_list", "foreign_key_check", "integrity_check",
    "quick_check" };
constexpr std::array<std::string_view, 18> kReadingPragmas { "database_list", "collation_list", "function_list",
    "module_list", "pragma_list", "compile_options", "user_version", "application_id", "schema_version",
    "data_version", "encoding", "page_size", "page_count", "freelist_count", "query_only", "foreign_keys",
    "cache_size", "busy_timeout" };

// Settings that the driver makes as it connects and that change only how
// names are given or how writes (refused anyway) are checked.
constexpr std::array<std::string_view, 4> kDriverSettings { "full_column_names", "short_column_names",
    "empty_result_callbacks", "foreign_keys" };

constexpr std::array<std::string_view, 4> kOn { "1", "on", "true", "yes" };

bool allowedPragma(const char* name, const char* value)
{
    if (among(kPragmasOverATable, name)) {
        return true;
    }
    if (!value) {
        return among(kReadingPragmas, name) || among(kDriverSettings, name);
    }
    // Read-only may be asked for, never left.
    if (equalsIgnoringCase(name, "query_only")) {
        return among(kOn, value);
    }
    return among(kDriverSettings, name);
}

bool isSchemaTable(const char* table)
{
    constexpr std::array<std::string_view, 4> names { "sqlite_master", "sqlite_schema", "sqlite_temp_master",
        "sqlite_temp_schema" };
    return among(names, table);
}

const char* actionName(int action)
{
    switch (action) {
    case 1: case 3: return "CREATE INDEX";
    case 2: case 4: return "CREATE TABLE";
    case 5: case 7: return "CREATE TRIGGER";
    case 6: case 8: return "CREATE VIEW";
    case 9: return "DELETE";
    case 10: case 12: return "DROP INDEX";
    case 11: case 13: return "DROP TABLE";
    case 14: case 16: return "DROP TRIGGER";
    case 15: case 17: return "DROP VIEW";
    case 18: return "INSERT";
    case 23: return "UPDATE";
    case 24: return "ATTACH";
    case 25: return "DETACH";
    case 26: return "ALTER TABLE";
    case 27: return "REINDEX";
    case 28: return "ANALYZE";
    case 29: return "CREATE VIRTUAL TABLE";
    case 30: return "DROP VIRTUAL TABLE";
    default: return "";
    }
}

} // namespace

int SqliteReadOnly::authorize(
    void* self, int action, const char* first, const char* second, const char*, const char*)
{
    auto* rules = static_cast<SqliteReadOnly*>(self);
    switch (action) {
    case kRead:
    case kSelect:
    case kRecursive:
    case kTransaction: // nothing to commit: every change is refused
    case kSavepoint:
        return kOk;
    case kUpdate:
        // SQLite asks this for the schema table's columns when a query reads
        // a table-valued function (pragma_table_info('t')); the schema
        // itself can be written only with writable_schema, refused below.
        if (isSchemaTable(first)) {
            return kOk;
        }
        break;
    case kFunction:
        if (among(kOutsideFunctions, second)) {
            return rules->refuse(QString::fromUtf8(second) + QStringLiteral("()"));
        }
        return kOk;
    case kPragma:
        if (allowedPragma(first, second)) {
            return kOk;
        }
        return rules->refuse(QStringLiteral("PRAGMA ") + QString::fromUtf8(first ? first : ""));
    default:
        break;
    }
    const char* name = actionName(action);
    return rules->refuse(*name ? QString::fromLatin1(name) : QStringLiteral("(%1)").arg(action));
}

int SqliteReadOnly::refuse(QString what)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_refused = std::move(what);
    return kDeny;
}

QString SqliteReadOnly::takeRefusal()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return std::exchange(m_refused, QString());
}

} // namespace joken::odbc::detail
