/*
 * Converts text between bytes and QString in three encodings, and works out which one a file uses.
 * A reader calls detectEncoding, skips as many bytes as byteOrderMark returns and hands the rest
 * to decodeText; encodeText goes the other way and leaves the mark to its caller. UTF-8 goes
 * through Qt's converters, CP932 through two iconv descriptors per thread, each reset before use
 * because an earlier conversion may have stopped halfway. Decoding replaces bad bytes, while
 * encoding refuses the whole text.
 */
#include "core/settings/TextEncoding.h"

#include "platform/Utf8.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace joken {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
constexpr char16_t kReplacement = 0xFFFD;

// An iconv conversion descriptor, opened once per thread and reset to its
// initial state for every use (opening one costs more than a short decode).
class Iconv
{
public:
    Iconv(const char* to, const char* from)
        : m_cd(iconv_open(to, from))
    {
    }
    ~Iconv()
    {
        if (ok()) {
            iconv_close(m_cd);
        }
    }
    // A copy would close the same descriptor twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t reset() const
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        return m_cd;
    }

private:
    iconv_t m_cd;
};

const Iconv& fromCp932()
{
    // The named byte order keeps iconv from putting a byte-order mark in the output, so its bytes
    // can be read as QChar units on a little-endian machine.
    thread_local const Iconv cd("UTF-16LE", "CP932");
    return cd;
}

const Iconv& toCp932()
{
    thread_local const Iconv cd("CP932", "UTF-16LE");
    return cd;
}

bool isCp932LeadByte(unsigned char b)
{
    // The gap between the two ranges holds single bytes such as half-width katakana, which must
    // not pull in the byte after them.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isCp932TrailByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

QString decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString decodeCp932(const QByteArray& bytes)
{
    QString text;
    const Iconv& converter = fromCp932();
    if (!converter.ok()) {
        return QString::fromLatin1(bytes);
    }
    const iconv_t cd = converter.reset();
    text.reserve(bytes.size());
    std::string out(4096, '\0');
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char* outPtr = out.data();
        size_t outLeft = out.size();
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Saved at once, as the append below may change errno.
        const int err = errno;
        const auto produced = static_cast<qsizetype>(out.size() - outLeft);
        text.append(reinterpret_cast<const QChar*>(out.data()), produced / 2);
        // E2BIG only means that the 4096-byte buffer is full: iconv has moved in and inLeft on,
        // and the next round continues there. Any other error skips one byte; for 41 81 the
        // cut-off lead byte 81 ends as a single U+FFFD after the A.
        if (rc == static_cast<size_t>(-1) && err != E2BIG) {
            // EILSEQ or EINVAL: a byte that starts no character here.
            text.append(QChar(kReplacement));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return text;
}

bool encodeCp932(const QString& text, QByteArray* bytes)
{
    const Iconv& converter = toCp932();
    if (!converter.ok()) {
        return false;
    }
    const iconv_t cd = converter.reset();
    // Kept apart from *bytes, which must stay as it was when a character fails halfway through.
    QByteArray result;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    std::string out(4096, '\0');
    while (inLeft > 0) {
        char* outPtr = out.data();
        size_t outLeft = out.size();
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        result.append(out.data(), static_cast<qsizetype>(out.size() - outLeft));
        if (rc == static_cast<size_t>(-1) && err != E2BIG) {
            return false;
        }
    }
    *bytes = result;
    return true;
}

bool isValidUtf8(const QByteArray& bytes)
{
    return joken::isValidUtf8(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

TextEncoding detectEncoding(const QByteArray& bytes)
{
    // Tested first, since the mark is itself valid UTF-8 and would go unnoticed below.
    if (bytes.startsWith(kUtf8Bom)) {
        return TextEncoding::Utf8WithBom;
    }
    return isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

QByteArray byteOrderMark(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8WithBom ? kUtf8Bom : QByteArray();
}

QString decodeText(const QByteArray& bytes, TextEncoding encoding)
{
    return encoding == TextEncoding::Cp932 ? decodeCp932(bytes) : decodeUtf8(bytes);
}

bool encodeText(const QString& text, TextEncoding encoding, QByteArray* bytes)
{
    if (encoding == TextEncoding::Cp932) {
        return encodeCp932(text, bytes);
    }
    // Lone surrogates cannot be written as UTF-8 either.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray result = encoder.encode(text);
    if (encoder.hasError()) {
        return false;
    }
    *bytes = result;
    return true;
}

qsizetype characterLength(const QByteArray& bytes, qsizetype pos, TextEncoding encoding)
{
    const qsizetype left = bytes.size() - pos;
    if (left <= 1) {
        return left < 1 ? 0 : 1;
    }
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[pos + i]); };
    if (encoding == TextEncoding::Cp932) {
        // The bytes 83 5C are one character, so the 5C is not mistaken for a backslash.
        return isCp932LeadByte(at(0)) && isCp932TrailByte(at(1)) ? 2 : 1;
    }
    const unsigned char lead = at(0);
    const qsizetype want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    qsizetype n = 1;
    // Stops at the first byte that is not a continuation byte: E3 81 41 asks for 3 but gives 2,
    // which leaves the 41 as a character of its own.
    while (n < want && n < left && (at(n) & 0xC0) == 0x80) {
        ++n;
    }
    return n;
}

} // namespace joken
