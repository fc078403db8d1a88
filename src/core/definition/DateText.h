#pragma once

#include <QDate>
#include <QString>

namespace joken {

// First four characters, "/", the two from the fifth, "/", the last two.
// Checks nothing.
QString slashedDate(const QString& text);

// Exactly 8 characters whose slashed form is a real date.
bool isValidDateDigits(const QString& text);

// Today's local date as YYYYMMDD.
QString todayAsDateDigits();
QString dateDigits(const QDate& date);

} // namespace joken
