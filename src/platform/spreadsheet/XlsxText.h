#pragma once

#include <QByteArray>
#include <QString>

namespace joken::spreadsheet {

// A cell text as UTF-8 for the sheet file. A spreadsheet program reads
// "_xHHHH_" in a cell text as an escaped character, so a literal one is
// protected by escaping its "_" ("_x005F_"); control characters are escaped
// by the file writer itself.
QByteArray xlsxText(const QString& text);

} // namespace joken::spreadsheet
