#pragma once

// UTF-8 to Windows-31J (CP932), exact or refused: a character is written
// only when its bytes read back as the same character. So U+FF5E (fullwidth
// tilde, CP932's 0x8160) is written, but U+301C (wave dash), U+2212 (minus
// sign), U+00A2 (cent sign) and the like, which converters map to a look-alike
// one way only, are refused like any character CP932 lacks (𠮷, emoji).

#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>

namespace joken::spreadsheet {

class Cp932Text
{
public:
    Cp932Text(); // throws joken::Error (Workbook) when the system has no CP932 converter
    ~Cp932Text();
    Cp932Text(const Cp932Text&) = delete;
    Cp932Text& operator=(const Cp932Text&) = delete;

    // Appends `utf8` (valid UTF-8) in CP932 to `out`. When a character has no
    // exact CP932 form, nothing is appended and the character is returned.
    std::optional<char32_t> append(std::string_view utf8, std::string& out);

private:
    // Converts all of `in` with `cd`; false when a character did not convert.
    static bool convert(iconv_t cd, std::string_view in, std::string& out);
    std::optional<char32_t> firstInexact(std::string_view utf8);

    iconv_t m_encode;
    iconv_t m_decode;
    std::string m_bytes;
    std::string m_back;
};

// The code point of the UTF-8 character starting at `s` (valid UTF-8), and its length.
char32_t utf8CodePoint(std::string_view s, std::size_t& length);

} // namespace joken::spreadsheet
