#pragma once

// What well-formed UTF-8 is, in one place: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing past U+10FFFF (what
// Qt's decoder accepts without an error).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace joken {

// The length of the valid UTF-8 sequence at the start of `s` (`n` > 0 bytes
// left), or 0 when none starts there.
inline std::size_t utf8SequenceAt(const unsigned char* s, std::size_t n)
{
    const unsigned char b = s[0];
    if (b < 0x80) {
        return 1;
    }
    const auto follows = [&](std::size_t k) { return k < n && (s[k] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF) {
        return follows(1) ? 2 : 0;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (!follows(1) || !follows(2) || (b == 0xE0 && s[1] < 0xA0) || (b == 0xED && s[1] > 0x9F)) {
            return 0; // overlong, or a surrogate
        }
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!follows(1) || !follows(2) || !follows(3) || (b == 0xF0 && s[1] < 0x90)
            || (b == 0xF4 && s[1] > 0x8F)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

// True when all the bytes are well-formed UTF-8.
inline bool isValidUtf8(const char* bytes, std::size_t count)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < count) {
        if (s[i] < 0x80) { // a run of ASCII, eight bytes at a time
            std::uint64_t word;
            while (i + 8 <= count
                && (std::memcpy(&word, s + i, sizeof word), (word & 0x8080808080808080ULL) == 0)) {
                i += 8;
            }
            while (i < count && s[i] < 0x80) {
                ++i;
            }
            continue;
        }
        // The usual three-byte character (kana, kanji) in one step; E0 and
        // ED, with their narrower second bytes, take the general way.
        const unsigned char b = s[i];
        if (((b >= 0xE1 && b <= 0xEC) || b >= 0xEE) && b <= 0xEF && i + 2 < count && (s[i + 1] & 0xC0) == 0x80
            && (s[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        const std::size_t length = utf8SequenceAt(s + i, count - i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace joken
