/*
 * Turns a database value into the content of a spreadsheet cell, or into plain text. cellContent()
 * chooses by type: integers, doubles and decimals become numbers when they pass the limits on
 * digits and size, and the rest becomes text. cellText() leaves those limits out and writes
 * numbers in full, relying on cellContent() for the types that are not numbers. appendCellText()
 * must give the same text as cellText(), but formats dates, times, integers and finite doubles in
 * a stack buffer and hands over only the rest.
 */
#include "platform/spreadsheet/CellContent.h"

#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <cmath>
#include <limits>

namespace joken::spreadsheet {
namespace {

// The range of numbers a sheet holds; outside it a value is kept as text.
constexpr double kLargestNumber = 9.99999999999999e307;
// The smallest normal double, about 2.2e-308; denormal values lie below it and become text.
constexpr double kSmallestNumber = std::numeric_limits<double>::min();

CellContent number(double value)
{
    // -0.0 also equals 0, so a negative zero is stored as plain 0.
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
    // Values inside the limit are below 2^53, so the cast to double is exact: 999999999999999
    // becomes a number, 1000000000000000 text. The test is on size, whereas fromDouble() counts
    // one significant digit in 1e15 and keeps it a number.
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
    // The shortest scientific form has no padding zeros in front of the 'e', so counting there
    // gives the significant digits: 0.1 is "1e-01" and counts 1, while 0.1 + 0.2 is
    // "3.0000000000000004e-01", counts 17 and becomes text.
    int digits = 0;
    for (const char* p = buffer; p != scientific.ptr && *p != 'e'; ++p) {
        digits += (*p >= '0' && *p <= '9') ? 1 : 0;
    }
    if (digits <= kNumberDigits && fitsSheetNumber(value)) {
        return number(value);
    }
    // Without a format, to_chars picks the shorter of fixed and scientific notation; the buffer is
    // reused, as the digits are already counted.
    const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
    return text(QString::fromLatin1(buffer, static_cast<qsizetype>(shortest.ptr - buffer)));
}

// A plain decimal text ("-0012.3400"): a number when its significant digits
// fit, else the text as the database gave it.
CellContent fromDecimal(const QString& decimal)
{
    // Trimmed for the parse only: each fallback below returns `decimal` as it came.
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
    // One side of the point may be empty, not both: ".5" and "5." pass, "." and "-" do not.
    if (pos != latin.size() || (intEnd == intStart && fracEnd == fracStart)) {
        return text(decimal); // not a plain decimal ("NaN", an exponent form)
    }

    // Leading zeros of the integer part and trailing zeros of the fraction do not count:
    // "-0012.3400" leaves 12 and 34, so 4 digits. Zeros that end the integer part do count.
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
        // With no integer part left, zeros right after the point only set the scale: "0.00120"
        // counts 2 digits, whereas "1.0012" counts 5.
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
    // from_chars accepts "-" but not "+". latin[0] exists, since a digit was found above.
    const char* begin = latin.constData() + (latin[0] == '+' ? 1 : 0);
    const auto parsed = std::from_chars(begin, latin.constData() + latin.size(), value);
    // Few digits can still be out of range: "0." followed by 400 zeros and a 1 stays text.
    if (parsed.ec != std::errc() || !fitsSheetNumber(value)) {
        return text(decimal);
    }
    return number(value);
}

// Digits written into a char buffer: the one place dates and times get
// their text, fast enough for CSV's millions of cells.
char* putDigits(char* p, int value, int width)
{
    // The sign is not part of the width: -5 in width 4 gives "-0005".
    if (value < 0) {
        *p++ = '-';
        value = -value;
    }
    // Filled from the last digit to the first, so it is written out backwards below. The width is
    // a minimum: 7 in width 2 gives "07", and 12345 in width 4 keeps its five digits.
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 16);
    for (int i = n; i < width; ++i) {
        *p++ = '0';
    }
    while (n > 0) {
        *p++ = digits[--n];
    }
    return p;
}

// 2024, 3 and 7 give "2024/03/07". Like the other put functions, it returns the place after its
// last character and writes no terminator, so calls chain and dateTimeChars() finds the length
// from the pointer.
char* putDate(char* p, int year, int month, int day)
{
    p = putDigits(p, year, 4);
    *p++ = '/';
    p = putDigits(p, month, 2);
    *p++ = '/';
    return putDigits(p, day, 2);
}

char* putTime(char* p, int hour, int minute, int second)
{
    p = putDigits(p, hour, 2);
    *p++ = ':';
    p = putDigits(p, minute, 2);
    *p++ = ':';
    return putDigits(p, second, 2);
}

// Fractions of a second are kept (trailing zeros dropped) so that no part of
// the value is lost.
char* putFraction(char* p, std::uint32_t nanoseconds)
{
    if (nanoseconds == 0) {
        return p;
    }
    char digits[9];
    // All nine places are filled, which keeps leading zeros: 50000000 becomes "050000000" and,
    // once trimmed, ".05".
    std::uint32_t v = nanoseconds % 1'000'000'000U;
    for (int i = 8; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    int n = 9;
    while (n > 0 && digits[n - 1] == '0') {
        --n;
    }
    *p++ = '.';
    std::memcpy(p, digits, static_cast<std::size_t>(n));
    return p + n;
}

// A date or time as text; nothing for any other value.
std::optional<std::pair<std::array<char, 48>, std::size_t>> dateTimeChars(const values::Value& value)
{
    std::array<char, 48> buffer {};
    char* p = buffer.data();
    if (const auto* d = std::get_if<values::Date>(&value)) {
        p = putDate(p, d->year, d->month, d->day);
    } else if (const auto* t = std::get_if<values::Time>(&value)) {
        p = putTime(p, t->hour, t->minute, t->second);
    } else if (const auto* ts = std::get_if<values::Timestamp>(&value)) {
        p = putDate(p, ts->year, ts->month, ts->day);
        *p++ = ' ';
        p = putTime(p, ts->hour, ts->minute, ts->second);
        p = putFraction(p, ts->fraction);
    } else {
        return std::nullopt;
    }
    // The array is returned by value, because a view of it would point into this function's stack.
    return std::pair { buffer, static_cast<std::size_t>(p - buffer.data()) };
}

// Dereferences the result unchecked, so the value must be a Date, Time or Timestamp.
QString dateTimeText(const values::Value& value)
{
    const auto chars = dateTimeChars(value);
    return QString::fromLatin1(chars->first.data(), static_cast<qsizetype>(chars->second));
}

} // namespace

CellContent cellContent(const values::Value& value)
{
    // The date branches pass on the whole variant, as dateTimeChars() finds the type itself.
    // Binary becomes upper-case hex, two characters a byte: 0x0A 0xFF gives "0AFF".
    return std::visit(values::Overloaded {
                          [](values::Null) { return text(QString()); },
                          [](const QString& s) { return text(s); },
                          [](std::int64_t i) { return fromInteger(i); },
                          [](double d) { return fromDouble(d); },
                          [](const values::Decimal& d) { return fromDecimal(d.text); },
                          [&value](const values::Date&) { return text(dateTimeText(value)); },
                          [&value](const values::Time&) { return text(dateTimeText(value)); },
                          [&value](const values::Timestamp&) { return text(dateTimeText(value)); },
                          [](const QByteArray& b) { return text(QString::fromLatin1(b.toHex().toUpper())); },
                      },
        value);
}

QString cellText(const values::Value& value)
{
    // A decimal keeps its spelling: "1.50" stays "1.50" here, where cellContent() makes it the
    // number 1.5. The generic branch must not take a number type, or the digit limits would apply
    // again.
    return std::visit(values::Overloaded {
                          [](std::int64_t i) { return QString::number(i); },
                          [](double d) {
                              // to_chars would write "nan" and "inf"; fromDouble() gives the
                              // spellings that cells use.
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

void appendCellText(const values::Value& value, std::string& out)
{
    // These characters are all ASCII, so the bytes are already UTF-8.
    if (const auto chars = dateTimeChars(value)) {
        out.append(chars->first.data(), chars->second);
        return;
    }
    char buffer[64];
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *i);
        out.append(buffer, static_cast<std::size_t>(end.ptr - buffer));
        return;
    }
    if (const auto* d = std::get_if<double>(&value); d && std::isfinite(*d)) {
        // Keep the zero test in step with cellText(), or -0.0 would come out as "-0" here only.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *d == 0 ? 0.0 : *d);
        out.append(buffer, static_cast<std::size_t>(end.ptr - buffer));
        return;
    }
    // Left for this path are Null, which adds nothing, text, decimals, binary, NaN and the
    // infinities.
    out += cellText(value).toStdString();
}

} // namespace joken::spreadsheet
