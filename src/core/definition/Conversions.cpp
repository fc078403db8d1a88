#include "core/definition/Conversions.h"

#include "platform/Error.h"

#include <cfenv>
#include <cfloat>
#include <cmath>

namespace joken {
namespace {

const QString kTypeMismatch = QStringLiteral("型が一致しません。");
const QString kOverflow = QStringLiteral("オーバーフローしました。");

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Blanks around the number are allowed; ideographic blanks too.
QString stripBlanks(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    auto blank
        = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000); };
    while (b < e && blank(text[b])) {
        ++b;
    }
    while (e > b && blank(text[e - 1])) {
        --e;
    }
    return text.mid(b, e - b);
}

// Exponents, group separators and inner blanks are refused. "5." and ".5" pass, while "", "+" and
// "." fail for want of a digit.
bool isPlainNumber(const QString& t)
{
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        ++i;
    }
    int digits = 0;
    int points = 0;
    for (; i < t.size(); ++i) {
        if (isAsciiDigit(t[i])) {
            ++digits;
        } else if (t[i] == QLatin1Char('.')) {
            if (++points > 1) {
                return false;
            }
        } else {
            return false;
        }
    }
    return digits > 0;
}

double toDouble(const QString& text)
{
    const QString t = stripBlanks(text);
    if (!isPlainNumber(t)) {
        throw Error(ErrorKind::TypeMismatch, kTypeMismatch);
    }
    // QString reads "." as the decimal point whatever the process locale
    // (strtod would follow LC_NUMERIC, a comma in many locales).
    bool ok = false;
    const double value = t.toDouble(&ok);
    // A number too large for a double comes back infinite with ok false. It is passed on so that
    // toInt16 and toFloat report an overflow rather than a zero.
    if (!ok && !std::isinf(value)) {
        return 0.0; // too small for a double: as good as zero
    }
    return value;
}

} // namespace

bool isNumberText(const QString& text)
{
    return isPlainNumber(stripBlanks(text));
}

qint16 toInt16(const QString& text)
{
    const double value = toDouble(text);
    // nearbyint follows the thread's rounding mode, so the mode is set for this one call and then
    // put back. Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(saved);
    // The range is tested after rounding: 32767.4 fits, 32767.5 becomes 32768 and overflows, and
    // -32768.5 becomes -32768 and fits.
    if (!std::isfinite(rounded) || rounded < -32768.0 || rounded > 32767.0) {
        throw Error(ErrorKind::Overflow, kOverflow);
    }
    return static_cast<qint16>(rounded);
}

float toFloat(const QString& text)
{
    const double value = toDouble(text);
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) {
        throw Error(ErrorKind::Overflow, kOverflow);
    }
    return static_cast<float>(value);
}

bool isSlashedDate(const QString& s)
{
    if (s.size() != 10 || s[4] != QLatin1Char('/') || s[7] != QLatin1Char('/')) {
        return false;
    }
    // Checking each digit position first keeps signs and blanks, which toInt would accept, out of
    // the parts.
    for (int i : { 0, 1, 2, 3, 5, 6, 8, 9 }) {
        if (!isAsciiDigit(s[i])) {
            return false;
        }
    }
    const int year = s.mid(0, 4).toInt();
    const int month = s.mid(5, 2).toInt();
    const int day = s.mid(8, 2).toInt();
    if (year < 1 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    static const int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = (month == 2 && leap) ? 29 : kDays[month - 1];
    return day <= last;
}

} // namespace joken
