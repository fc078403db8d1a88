/*
 * Decides whether a text becomes an integer, a double, a Decimal or stays text, and gives the text
 * back whenever a parse leaves part of it unread. The QString overload of numberFromText() only
 * screens out non-ASCII before the string_view one does the work, while decimalFromText() judges
 * the form alone and computes no value.
 */
#include "platform/odbc/ValueText.h"

#include <charconv>
#include <cmath>

namespace joken::odbc::detail {
namespace {

// Needs at least one digit on either side of the point: "5." and ".5" pass, while "", "-", "." and
// "1e3" do not.
bool isDecimalText(std::string_view s)
{
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        s.remove_prefix(1);
    }
    bool digits = false;
    bool point = false;
    for (const char c : s) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

} // namespace

FieldValue numberFromText(std::string_view ascii)
{
    std::string_view digits = ascii;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1); // from_chars takes "-" but not "+"
        // "+-5" would otherwise be read as -5; emptied, it skips both parses and stays text.
        if (!digits.empty() && digits.front() == '-') {
            digits = {};
        }
    }
    if (!digits.empty()) {
        const char* end = digits.data() + digits.size();
        std::int64_t whole = 0;
        const auto [wholeEnd, wholeError] = std::from_chars(digits.data(), end, whole);
        if (wholeError == std::errc() && wholeEnd == end) {
            return whole;
        }
        // Only digits, but beyond 64 bits, such as 9223372036854775808: a double would round it.
        if (wholeError == std::errc::result_out_of_range && wholeEnd == end) {
            return Decimal { QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size())) };
        }
        double floating = 0;
        const auto [floatEnd, floatError] = std::from_chars(digits.data(), end, floating);
        // from_chars also reads "inf" and "nan", which isfinite() sends back to text.
        if (floatError == std::errc() && floatEnd == end && std::isfinite(floating)) {
            return floating;
        }
    }
    return QString::fromUtf8(ascii.data(), static_cast<qsizetype>(ascii.size()));
}

FieldValue numberFromText(const QString& text)
{
    // Past this check each character is one ASCII byte, so toLatin1() loses nothing.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            return text;
        }
    }
    const QByteArray ascii = text.toLatin1();
    return numberFromText(std::string_view(ascii.constData(), static_cast<std::size_t>(ascii.size())));
}

FieldValue decimalFromText(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            return text;
        }
    }
    const QByteArray ascii = text.toLatin1();
    if (isDecimalText(std::string_view(ascii.constData(), static_cast<std::size_t>(ascii.size())))) {
        return Decimal { text };
    }
    return text;
}

} // namespace joken::odbc::detail
