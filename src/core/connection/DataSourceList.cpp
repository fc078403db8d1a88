/*
 * Passes on the platform layer's data source names, turning an Error thrown there into an empty
 * list.
 */
#include "core/connection/DataSourceList.h"

#include "platform/Error.h"
#include "platform/odbc/DataSourceList.h"

namespace joken {

QStringList machineDataSourceNames()
{
    try {
        return odbc::dataSourceNames();
    } catch (const Error&) {
        return {};
    }
}

} // namespace joken
