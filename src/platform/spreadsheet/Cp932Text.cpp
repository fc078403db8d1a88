#include "platform/spreadsheet/Cp932Text.h"

#include "platform/Error.h"

#include <cerrno>

namespace joken::spreadsheet {

char32_t utf8CodePoint(std::string_view s, std::size_t& length)
{
    const auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) {
        length = 1;
        return b;
    }
    length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t c = b & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length && i < s.size(); ++i) {
        c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    return c;
}

Cp932Text::Cp932Text()
    : m_encode(::iconv_open("CP932", "UTF-8"))
    , m_decode(::iconv_open("UTF-8", "CP932"))
{
    if (m_encode == reinterpret_cast<iconv_t>(-1) || m_decode == reinterpret_cast<iconv_t>(-1)) {
        if (m_encode != reinterpret_cast<iconv_t>(-1)) {
            ::iconv_close(m_encode);
        }
        if (m_decode != reinterpret_cast<iconv_t>(-1)) {
            ::iconv_close(m_decode);
        }
        throw Error(ErrorKind::Workbook,
            QStringLiteral("このシステムには CP932 (Windows-31J) の変換がありません (glibc の gconv を確認してください)。"));
    }
}

Cp932Text::~Cp932Text()
{
    ::iconv_close(m_encode);
    ::iconv_close(m_decode);
}

bool Cp932Text::convert(iconv_t cd, std::string_view in, std::string& out)
{
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(in.size() * 3 + 8); // a CP932 byte gives at most 3 of UTF-8 (halfwidth katakana)
    char* source = const_cast<char*>(in.data()); // iconv's signature; the input is not changed
    std::size_t left = in.size();
    char* target = out.data();
    std::size_t room = out.size();
    if (::iconv(cd, &source, &left, &target, &room) == static_cast<std::size_t>(-1)) {
        return false;
    }
    out.resize(out.size() - room);
    return true;
}

std::optional<char32_t> Cp932Text::firstInexact(std::string_view utf8)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < utf8.size(); i += length) {
        const char32_t c = utf8CodePoint(utf8.substr(i), length);
        const std::string_view one = utf8.substr(i, length);
        if (c < 0x80) {
            continue;
        }
        if (!convert(m_encode, one, m_bytes) || !convert(m_decode, m_bytes, m_back) || m_back != one) {
            return c;
        }
    }
    return std::nullopt;
}

std::optional<char32_t> Cp932Text::append(std::string_view utf8, std::string& out)
{
    // ASCII is the same in CP932 (0x5C stays the backslash, 0x7E the tilde).
    bool ascii = true;
    for (const char c : utf8) {
        ascii &= static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        out.append(utf8);
        return std::nullopt;
    }
    // Checked as a whole, and character by character only to name the one
    // that is refused.
    if (!convert(m_encode, utf8, m_bytes) || !convert(m_decode, m_bytes, m_back) || m_back != utf8) {
        if (const auto c = firstInexact(utf8)) {
            return c;
        }
        return U'\uFFFD'; // cannot happen when every character passed alone
    }
    out += m_bytes;
    return std::nullopt;
}

} // namespace joken::spreadsheet
