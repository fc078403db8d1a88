#pragma once

#include <QString>

namespace joken::odbc {

// The value of one attribute line of a data source as the driver manager
// reads it (the user's odbc.ini, then the system's; ODBCINI/ODBCSYSINI when
// set). Empty when the data source or the line is not there.
QString dataSourceSetting(const QString& dataSource, const QString& key);

// The file of the driver a data source names: its Driver line as it stands
// when that is a path, else the Driver line of that driver in odbcinst.ini.
// Empty when neither is there.
QString dataSourceDriverFile(const QString& dataSource);

} // namespace joken::odbc
