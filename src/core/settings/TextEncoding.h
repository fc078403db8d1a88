#pragma once

#include <QByteArray>
#include <QString>

namespace joken {

// How a settings or query file is stored. Files made by Joken are UTF-8
// without a byte-order mark; files brought over from Japanese Windows are
// CP932 (Shift_JIS with the Microsoft extensions).
enum class TextEncoding { Utf8, Utf8WithBom, Cp932 };

// A file that starts with the UTF-8 byte-order mark is UTF-8 with BOM; other
// valid UTF-8 (plain ASCII included) is UTF-8; anything else is CP932.
TextEncoding detectEncoding(const QByteArray& bytes);

// The UTF-8 byte-order mark, or nothing for the other encodings.
QByteArray byteOrderMark(TextEncoding encoding);

// Decodes bytes that hold no byte-order mark. Bytes that do not form a
// character become U+FFFD, one per byte, so nothing stops the decoding.
QString decodeText(const QByteArray& bytes, TextEncoding encoding);

// Encodes text without a byte-order mark. False (and *bytes untouched) when
// a character has no form in the encoding.
bool encodeText(const QString& text, TextEncoding encoding, QByteArray* bytes);

// The number of bytes of the character that starts at bytes[pos] (at least 1,
// never past the end), so that a cut or a search never splits a character.
qsizetype characterLength(const QByteArray& bytes, qsizetype pos, TextEncoding encoding);

} // namespace joken
