#include "platform/spreadsheet/CellContent.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace joken::spreadsheet {
namespace {

// The range of numbers a sheet holds; outside it a value is kept as text.
constexpr double kLargestNumber = 9.99999999999999e307;
constexpr double kSmallestNumber = std::numeric_limits<double>::min();

CellContent number(double value)
{
    return { CellContent::Kind::Number, value == 0 ? 0.0 : value, {} };
}

CellContent text(QString value)
{
    return { CellContent::Kind::Text, 0, std::move(value) };
}

bool fitsSheetNumber(double value)
{
    const double magnitude = std::fabs(value);
    return value == 0 || (magnitude >= kSmallestNumber && magnitude <= kLargestNumber);
}

CellContent fromInteger(std::int64_t value)
{
    constexpr std::int64_t limit = 1'000'000'000'000'000; // 10^15: 16 digits and more stay text
    if (value > -limit && value < limit) {
        return number(static_cast<double>(value));
    }
    return text(QString::number(value));
}

// The shortest text that reads back as the same double, and its number of
// significant digits.
CellContent fromDouble(double value)
{
    if (std::isnan(value)) {
        return text(QStringLiteral("NaN"));
    }
    if (std::isinf(value)) {
        return text(value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    }
    if (value == 0) {
        return number(0);
    }
    char buffer[64];
    const auto scientific
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    int digits = 0;
    for (const char* p = buffer; p != scientific.ptr && *p != 'e'; ++p) {
        digits += (*p >= '0' && *p <= '9') ? 1 : 0;
    }
    if (digits <= kNumberDigits && fitsSheetNumber(value)) {
        return number(value);
    }
    const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
    return text(QString::fromLatin1(buffer, static_cast<qsizetype>(shortest.ptr - buffer)));
}

// A plain decimal text ("-0012.3400"): a number when its significant digits
// fit, else the text as the database gave it.
CellContent fromDecimal(const QString& decimal)
{
    const QByteArray latin = decimal.trimmed().toLatin1();
    qsizetype pos = 0;
    if (pos < latin.size() && (latin[pos] == '-' || latin[pos] == '+')) {
        ++pos;
    }
    const qsizetype intStart = pos;
    while (pos < latin.size() && latin[pos] >= '0' && latin[pos] <= '9') {
        ++pos;
    }
    const qsizetype intEnd = pos;
    qsizetype fracStart = pos, fracEnd = pos;
    if (pos < latin.size() && latin[pos] == '.') {
        fracStart = ++pos;
        while (pos < latin.size() && latin[pos] >= '0' && latin[pos] <= '9') {
            ++pos;
        }
        fracEnd = pos;
    }
    if (pos != latin.size() || (intEnd == intStart && fracEnd == fracStart)) {
        return text(decimal); // not a plain decimal ("NaN", an exponent form)
    }

    qsizetype firstInt = intStart;
    while (firstInt < intEnd && latin[firstInt] == '0') {
        ++firstInt;
    }
    qsizetype lastFrac = fracEnd;
    while (lastFrac > fracStart && latin[lastFrac - 1] == '0') {
        --lastFrac;
    }
    qsizetype digits = 0;
    if (firstInt < intEnd) {
        digits = (intEnd - firstInt) + (lastFrac - fracStart);
    } else {
        qsizetype firstFrac = fracStart;
        while (firstFrac < lastFrac && latin[firstFrac] == '0') {
            ++firstFrac;
        }
        digits = lastFrac - firstFrac;
    }
    if (digits == 0) {
        return number(0);
    }
    if (digits > kNumberDigits) {
        return text(decimal);
    }
    double value = 0;
    const char* begin = latin.constData() + (latin[0] == '+' ? 1 : 0);
    const auto parsed = std::from_chars(begin, latin.constData() + latin.size(), value);
    if (parsed.ec != std::errc() || !fitsSheetNumber(value)) {
        return text(decimal);
    }
    return number(value);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString dateText(int year, int month, int day)
{
    return QStringLiteral("%1/%2/%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(twoDigits(month), twoDigits(day));
}

QString timeText(int hour, int minute, int second)
{
    return QStringLiteral("%1:%2:%3").arg(twoDigits(hour), twoDigits(minute), twoDigits(second));
}

// Fractions of a second are kept (trailing zeros dropped) so that no part of
// the value is lost.
QString fractionText(std::uint32_t nanoseconds)
{
    if (nanoseconds == 0) {
        return {};
    }
    QString digits = QStringLiteral("%1").arg(nanoseconds, 9, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0'))) {
        digits.chop(1);
    }
    return QLatin1Char('.') + digits;
}

} // namespace

CellContent cellContent(const values::Value& value)
{
    return std::visit(values::Overloaded {
                          [](values::Null) { return text(QString()); },
                          [](const QString& s) { return text(s); },
                          [](std::int64_t i) { return fromInteger(i); },
                          [](double d) { return fromDouble(d); },
                          [](const values::Decimal& d) { return fromDecimal(d.text); },
                          [](const values::Date& d) { return text(dateText(d.year, d.month, d.day)); },
                          [](const values::Time& t) { return text(timeText(t.hour, t.minute, t.second)); },
                          [](const values::Timestamp& t) {
                              return text(dateText(t.year, t.month, t.day) + QLatin1Char(' ')
                                  + timeText(t.hour, t.minute, t.second) + fractionText(t.fraction));
                          },
                          [](const QByteArray& b) { return text(QString::fromLatin1(b.toHex().toUpper())); },
                      },
        value);
}

QString cellText(const values::Value& value)
{
    return std::visit(values::Overloaded {
                          [](std::int64_t i) { return QString::number(i); },
                          [](double d) {
                              if (std::isnan(d) || std::isinf(d)) {
                                  return fromDouble(d).text;
                              }
                              char buffer[64];
                              const auto end = std::to_chars(buffer, buffer + sizeof buffer, d == 0 ? 0.0 : d);
                              return QString::fromLatin1(buffer, static_cast<qsizetype>(end.ptr - buffer));
                          },
                          [](const values::Decimal& d) { return d.text; },
                          [&value](const auto&) { return cellContent(value).text; },
                      },
        value);
}

} // namespace joken::spreadsheet
