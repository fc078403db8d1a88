/*
 * Tells from the driver's file name which settings decide whether a long result is read row by
 * row, and gives a finding when they are not switched on. The driver's file and version come from
 * the connection, the settings from the data source by name. A driver that is none of the three
 * gives an empty list.
 */
#include "core/check/DataSourceAdvice.h"

#include "platform/odbc/DataSourceSettings.h"

#include <QVersionNumber>

namespace joken {
namespace {

using Severity = CheckFinding::Severity;

// How drivers read a yes in odbc.ini.
bool isOn(const QString& value)
{
    static const QStringList yes { QStringLiteral("1"), QStringLiteral("yes"), QStringLiteral("true"),
        QStringLiteral("on") };
    return yes.contains(value.trimmed(), Qt::CaseInsensitive);
}

// The present value goes into the place, so a setting that is written but off, such as StepAPI=0,
// is shown as it stands.
CheckFinding settingMissing(const QString& dataSource, const QString& key, const QString& driver)
{
    const QString value = odbc::dataSourceSetting(dataSource, key);
    return CheckFinding { Severity::Warning, QStringLiteral("whole-result"),
        ErrorPlace { QStringLiteral("odbc.ini"), dataSource, key, value },
        QStringLiteral("データソース「%1」には %2=1 がないため、%3は結果をすべてメモリに読み込んでから"
                       "最初の行を返します。大きな結果ではメモリが足りなくなります。")
            .arg(dataSource, key, driver),
        QStringLiteral("odbc.ini の [%1] に「%2=1」の行を書き足してください。").arg(dataSource, key) };
}

// "03.01.0015" -> 3.1.15
QVersionNumber driverVersion(const QString& text)
{
    QList<int> parts;
    // Reading stops at the first part that is no number: "3.1.x" gives 3.1, and an empty text
    // gives an empty version. Both compare as lower than 3.1.17.
    for (const QString& part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok) {
            break;
        }
        parts << n;
    }
    return QVersionNumber(parts);
}

} // namespace

QList<CheckFinding> dataSourceAdvice(const odbc::Connection& connection, const QString& dataSource)
{
    QList<CheckFinding> findings;
    const QString driver = connection.driverFile();
    const auto driverIs = [&driver](const char* name) { return driver.contains(QLatin1String(name), Qt::CaseInsensitive); };
    if (driverIs("sqlite3odbc")) {
        if (!isOn(odbc::dataSourceSetting(dataSource, QStringLiteral("StepAPI")))) {
            findings << settingMissing(dataSource, QStringLiteral("StepAPI"), QStringLiteral("SQLite ドライバー"));
        }
    } else if (driverIs("psqlodbc")) {
        if (!isOn(odbc::dataSourceSetting(dataSource, QStringLiteral("UseDeclareFetch")))) {
            findings << settingMissing(dataSource, QStringLiteral("UseDeclareFetch"), QStringLiteral("PostgreSQL ドライバー"));
        }
    } else if (driverIs("maodbc")) {
        const QString versionText = connection.driverVersion();
        // Result streaming came with MariaDB Connector/ODBC 3.1.17.
        if (driverVersion(versionText) < QVersionNumber(3, 1, 17)) {
            // A note with an empty place, since for this driver no line in odbc.ini would change
            // the behaviour.
            findings << CheckFinding { Severity::Note, QStringLiteral("whole-result-driver"), {},
                QStringLiteral("このドライバー (MariaDB Connector/ODBC %1) は結果をすべてメモリに読み込んでから"
                               "最初の行を返します（ドライバーの制限です）。")
                    .arg(versionText),
                QStringLiteral("3.1.17 以降のドライバーでは、データソースに NO_CACHE=1 を書くと"
                               "行を少しずつ読み込みます。") };
        } else {
            // Any one of the four settings is enough. The last two are numbers in which a single
            // bit is tested (1048576 is 2 to the 20th), so 1048577 counts as on, while an empty
            // value or one that is no number converts to 0 and counts as off.
            const bool streams = isOn(odbc::dataSourceSetting(dataSource, QStringLiteral("NO_CACHE")))
                || isOn(odbc::dataSourceSetting(dataSource, QStringLiteral("STREAMRS")))
                || (odbc::dataSourceSetting(dataSource, QStringLiteral("OPTIONS")).toULongLong() & 1048576U) != 0
                || (odbc::dataSourceSetting(dataSource, QStringLiteral("OPTION")).toULongLong() & 1048576U) != 0;
            if (!streams) {
                findings << settingMissing(dataSource, QStringLiteral("NO_CACHE"), QStringLiteral("MariaDB ドライバー"));
            }
        }
    }
    return findings;
}

} // namespace joken
