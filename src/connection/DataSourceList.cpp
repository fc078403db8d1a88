/*
 * Lists the names of the ODBC data sources the driver manager reports. CollectDataSourceNames
 * holds the fetch loop and takes the fetching call as a parameter; MachineDataSourceNames supplies
 * SQLDataSourcesW on an environment handle that lives for one listing.
 */
#include "connection/DataSourceList.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>

namespace joken {
namespace {
constexpr short kBufferChars = 1024;
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");
} // namespace

QStringList CollectDataSourceNames(const NextDataSource& next)
{
    QStringList names;
    std::array<char16_t, kBufferChars> name {};
    short length = 0; // a call that sets no length keeps the one before it
    int rc = SQL_SUCCESS;
    while (rc == SQL_SUCCESS) {
        // Blanked before each call: when a call writes no name, the text trims to nothing and is
        // not added, whatever length is left over.
        name.fill(u' ');
        rc = next(name.data(), kBufferChars, &length);
        // The reported length can exceed the buffer when a name was cut, so it is held to the 1023
        // characters before the terminator.
        const qsizetype taken = std::clamp<qsizetype>(length, 0, kBufferChars - 1);
        const QString text = QString::fromUtf16(name.data(), taken);
        if (!text.trimmed().isEmpty()) {
            names << text;
        }
    }
    return names;
}

QStringList MachineDataSourceNames()
{
    SQLHENV env = SQL_NULL_HENV;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_ERROR || env == SQL_NULL_HENV) {
        return {};
    }
    // The ODBC version has to be set before the environment is used; otherwise the listing fails
    // with a sequence error.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    std::array<SQLWCHAR, kBufferChars> description {};
    const QStringList names = CollectDataSourceNames([&](char16_t* name, short capacity, short* length) {
        description.fill(SQLWCHAR(u' '));
        SQLSMALLINT descriptionLength = 0;
        return static_cast<int>(SQLDataSourcesW(env, SQL_FETCH_NEXT, reinterpret_cast<SQLWCHAR*>(name), capacity,
                                                length, description.data(), kBufferChars, &descriptionLength));
    });
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

} // namespace joken
