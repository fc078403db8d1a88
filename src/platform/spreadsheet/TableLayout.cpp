/*
 * Measures text in character cells and turns dates into spreadsheet day numbers. Both width
 * functions share one test for wide characters and keep the longest line; one decodes UTF-16, the
 * other UTF-8. Both date overloads pass through the same range check, so a date outside it yields
 * nothing, and the timestamp adds its time as a fraction of a day.
 */
#include "platform/spreadsheet/TableLayout.h"

#include <algorithm>

namespace joken::spreadsheet {
namespace {

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day falls at the end. For 1970-01-01 y becomes
    // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::optional<long long> dayNumber(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1 || day > 31 || year > 9999) {
        return std::nullopt;
    }
    // Before 1900/03/01 the 1900 system counts a day that never was.
    if (year < 1900 || (year == 1900 && month < 3)) {
        // The first date let through, 1900/03/01, comes out as 61.
        return std::nullopt;
    }
    // 1899/12/30 is day 0.
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))
        - daysFromCivil(1899, 12, 30);
}

} // namespace

int displayWidth(QStringView text)
{
    int widest = 0;
    int line = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is one character and is counted once; a lone surrogate takes one cell.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (c == u'\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        line += isWide(c) ? 2 : 1;
    }
    return std::max(widest, line);
}

int displayWidthUtf8(std::string_view text)
{
    int widest = 0;
    int line = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            widest = std::max(widest, line);
            line = 0;
            ++i;
            continue;
        }
        std::size_t length = 1;
        char32_t c = b;
        if (b >= 0xF0) {
            length = 4;
            c = b & 0x07;
        } else if (b >= 0xE0) {
            length = 3;
            c = b & 0x0F;
        } else if (b >= 0xC0) {
            length = 2;
            c = b & 0x1F;
        }
        // E3 81 82 gives 3, then 0xC1, then 0x3042, which is wide. A sequence cut off by the end
        // of the text still counts as one character, and the step by its full length then ends the
        // outer loop.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        line += isWide(c) ? 2 : 1;
        i += length;
    }
    return std::max(widest, line);
}

std::optional<double> serialOf(const values::Date& date)
{
    const auto day = dayNumber(date.year, date.month, date.day);
    if (!day) {
        return std::nullopt;
    }
    return static_cast<double>(*day);
}

std::optional<double> serialOf(const values::Timestamp& t)
{
    const auto day = dayNumber(t.year, t.month, t.day);
    // Second 60 is let through for a leap second; 23:59:60 gives the next day's number.
    if (!day || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60) {
        return std::nullopt;
    }
    // The fraction is in nanoseconds. Noon on 1900/03/01 gives 61.5.
    const double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.fraction / 1e9;
    return static_cast<double>(*day) + seconds / 86400.0;
}

} // namespace joken::spreadsheet
