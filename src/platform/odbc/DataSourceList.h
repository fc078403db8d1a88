#pragma once

#include <QStringList>
#include <functional>

namespace joken::odbc {

// One question to the driver manager for the next data source: writes the
// name and a terminator into name (capacity characters), sets *length (in
// characters) and gives the ODBC return code (0 = another name, 100 = no more).
using NextDataSource = std::function<int(char16_t* name, short capacity, short* length)>;

// The names the driver manager hands out, in its order: a name of blanks
// only is skipped; the first answer that is not plain success ends the list
// (a name cut short, SQL_SUCCESS_WITH_INFO, still counts).
QStringList collectDataSourceNames(const NextDataSource& next);

// The machine's data sources, user ones then system ones, as the driver
// manager returns them; repeated names stay. Throws joken::Error (Database)
// when the driver manager cannot be asked.
QStringList dataSourceNames();

} // namespace joken::odbc
