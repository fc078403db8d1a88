#include "platform/odbc/DataSourceSettings.h"

#include <array>
#include <odbcinst.h>

namespace joken::odbc {

QString dataSourceSetting(const QString& dataSource, const QString& key)
{
    // odbc.ini is read as bytes: names and values in UTF-8.
    const QByteArray section = dataSource.toUtf8();
    const QByteArray entry = key.toUtf8();
    std::array<char, 1024> value {};
    const int length = SQLGetPrivateProfileString(
        section.constData(), entry.constData(), "", value.data(), static_cast<int>(value.size()), "odbc.ini");
    if (length <= 0) {
        return {};
    }
    return QString::fromUtf8(value.data(), qstrnlen(value.data(), value.size())).trimmed();
}

} // namespace joken::odbc
