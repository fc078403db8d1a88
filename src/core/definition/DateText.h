#pragma once

#include <QDate>
#include <QString>

namespace joken {

// First four characters, "/", the two from the fifth, "/", the last two.
// Checks nothing.
QString ToSlashDate(const QString& text);

// Exactly 8 characters whose slashed form is a real date.
bool IsValidDate8(const QString& text);

// Today's local date as YYYYMMDD.
QString TodayYYYYMMDD();
QString DateYYYYMMDD(const QDate& date);

} // namespace joken
