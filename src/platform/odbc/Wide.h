#pragma once

// QString <-> ODBC text. unixODBC's SQLWCHAR is UTF-16, like QString, so
// both directions of the wide path are plain copies of code units; the
// UTF-8 path (narrow calls) decodes strictly, so that a text a driver cut in
// the middle of a character is an error and never a shortened value.

#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sql.h>
#include <sqlext.h>

namespace joken::odbc::detail {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 2-byte SQLWCHAR");

// A pointer to the text's UTF-16 units for an input argument. The driver
// does not write through it; the text must outlive the call.
inline SQLWCHAR* wideArgument(const QString& text)
{
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(text.utf16()));
}

inline QString fromWide(const SQLWCHAR* units, qsizetype count)
{
    return QString(reinterpret_cast<const QChar*>(units), count);
}

// UTF-8 bytes as text; nothing when they are not valid UTF-8. A byte order
// mark at the start is kept as the character it is.
inline std::optional<QString> fromUtf8Exact(const char* bytes, qsizetype count)
{
    QStringDecoder decoder(QStringConverter::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(bytes, count));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF): what fromUtf8Exact() accepts.
inline bool isValidUtf8(const char* bytes, std::size_t count)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < count) {
        // Plain ASCII eight bytes at a time.
        if (i + 8 <= count) {
            std::uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        const auto follows = [&](std::size_t k) { return i + k < count && (s[i + k] & 0xC0) == 0x80; };
        if (b >= 0xC2 && b <= 0xDF && follows(1)) {
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && follows(1) && follows(2) && !(b == 0xE0 && s[i + 1] < 0xA0)
            && !(b == 0xED && s[i + 1] > 0x9F)) {
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && follows(1) && follows(2) && follows(3)
            && !(b == 0xF0 && s[i + 1] < 0x90) && !(b == 0xF4 && s[i + 1] > 0x8F)) {
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Text lengths for arguments of type SQLSMALLINT / SQLINTEGER.
inline SQLSMALLINT shortLength(const QString& text)
{
    return static_cast<SQLSMALLINT>(text.size());
}

} // namespace joken::odbc::detail
