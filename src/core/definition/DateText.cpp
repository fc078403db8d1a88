/*
 * Converts between eight-digit dates and their slashed form, leaving the calendar check to
 * isSlashedDate.
 */
#include "core/definition/DateText.h"

#include "core/definition/Conversions.h"

namespace joken {

QString slashedDate(const QString& text)
{
    return text.left(4) + QLatin1Char('/') + text.mid(4, 2) + QLatin1Char('/') + text.right(2);
}

bool isValidDateDigits(const QString& text)
{
    // Needed because slashedDate would drop the middle of a longer text: "202401905" would pass as
    // 2024/01/05.
    if (text.size() != 8) {
        return false;
    }
    return isSlashedDate(slashedDate(text));
}

QString dateDigits(const QDate& date)
{
    return QStringLiteral("%1%2%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString todayAsDateDigits()
{
    return dateDigits(QDate::currentDate());
}

} // namespace joken
