/*
 * Looks up data source settings through the ODBC installer library. A driver is found in two
 * steps: the Driver line of the data source first, then, when that is a name and not a path, the
 * Driver line of the section with that name.
 */
#include "platform/odbc/DataSourceSettings.h"

#include <array>
#include <odbcinst.h>

namespace joken::odbc {

namespace {

QString profileValue(const QString& section, const QString& key, const char* file)
{
    // The files are read as bytes: names and values in UTF-8.
    const QByteArray sectionBytes = section.toUtf8();
    const QByteArray entry = key.toUtf8();
    std::array<char, 1024> value {};
    const int length = SQLGetPrivateProfileString(
        sectionBytes.constData(), entry.constData(), "", value.data(), static_cast<int>(value.size()), file);
    if (length <= 0) {
        return {};
    }
    return QString::fromUtf8(value.data(), qstrnlen(value.data(), value.size())).trimmed();
}

} // namespace

QString dataSourceSetting(const QString& dataSource, const QString& key)
{
    return profileValue(dataSource, key, "odbc.ini");
}

QString dataSourceDriverFile(const QString& dataSource)
{
    const QString driver = dataSourceSetting(dataSource, QStringLiteral("Driver"));
    if (driver.isEmpty() || driver.contains(QLatin1Char('/'))) {
        return driver;
    }
    const QString file = profileValue(driver, QStringLiteral("Driver"), "odbcinst.ini");
    // A driver name without an entry of its own comes back as it is, so the result need not be a
    // path.
    return file.isEmpty() ? driver : file;
}

} // namespace joken::odbc
