/*
 * Packs cell values into a byte buffer and reads them back in the same order. The put functions
 * append a tag byte, then either a fixed-size copy of the value or a 32-bit length and the text or
 * bytes; take() reads the tag and picks the matching layout. Both sides must change together,
 * since the buffer holds no end marker and no index: a reader has to know how many records to
 * take.
 */
#include "platform/spreadsheet/CellRecords.h"

#include <cstdint>
#include <cstring>

namespace joken::spreadsheet::records {
namespace {

// A tag and its fixed-size payload in one append (a cell costs one call).
template <class T> void putFixed(std::string& out, Tag tag, const T& value)
{
    char record[1 + sizeof(T)];
    record[0] = static_cast<char>(tag);
    std::memcpy(record + 1, &value, sizeof value);
    out.append(record, sizeof record);
}

template <class T> T takeRaw(const std::string& in, std::size_t& at)
{
    T value;
    // A payload can start at any offset, so it is copied out rather than read through a cast
    // pointer.
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return value;
}

void putTag(std::string& out, Tag tag)
{
    out.push_back(static_cast<char>(tag));
}

// UTF-16 units start at an even offset, so that they can be read in place.
void putUtf16(std::string& out, Tag tag, QStringView text)
{
    // The length counts UTF-16 units, not bytes. In an empty buffer the tag and length fill
    // offsets 0 to 4, so one zero byte goes in at 5 and the units start at 6.
    putFixed(out, tag, static_cast<std::uint32_t>(text.size()));
    if (out.size() % 2 != 0) {
        out.push_back('\0');
    }
    out.append(reinterpret_cast<const char*>(text.utf16()), static_cast<std::size_t>(text.size()) * 2);
}

void putBytes(std::string& out, Tag tag, std::string_view bytes)
{
    putFixed(out, tag, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

} // namespace

void putEmpty(std::string& out)
{
    putTag(out, Tag::Empty);
}

void putUtf8Text(std::string& out, std::string_view text)
{
    putBytes(out, Tag::Utf8Text, text);
}

void putValue(std::string& out, const values::Value& value)
{
    std::visit(values::Overloaded {
                   [&](values::Null) { putTag(out, Tag::Null); },
                   [&](const QString& s) { putUtf16(out, Tag::Text, s); },
                   [&](std::int64_t i) { putFixed(out, Tag::Integer, i); },
                   [&](double d) { putFixed(out, Tag::Floating, d); },
                   [&](const values::Decimal& d) { putUtf16(out, Tag::Decimal, d.text); },
                   [&](const values::Date& d) { putFixed(out, Tag::Date, d); },
                   [&](const values::Time& t) { putFixed(out, Tag::Time, t); },
                   [&](const values::Timestamp& t) { putFixed(out, Tag::Timestamp, t); },
                   [&](const QByteArray& b) {
                       putBytes(out, Tag::Binary,
                           std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
                   },
               },
        value);
}

Record take(const std::string& in, std::size_t& at)
{
    Record r;
    r.tag = static_cast<Tag>(in[at++]);
    switch (r.tag) {
    case Tag::Text:
    case Tag::Decimal: {
        const auto units = takeRaw<std::uint32_t>(in, at);
        // Skips the padding by the same parity rule as putUtf16(): 5 becomes 6, and 6 stays. This
        // works only with offsets counted from the start of the buffer that was written.
        at += at % 2;
        r.text = QStringView(reinterpret_cast<const char16_t*>(in.data() + at), units);
        at += std::size_t { units } * 2;
        break;
    }
    case Tag::Utf8Text:
    case Tag::Binary: {
        const auto size = takeRaw<std::uint32_t>(in, at);
        // No copy is made: the view is good only while `in` lives unchanged.
        r.bytes = std::string_view(in.data() + at, size);
        at += size;
        break;
    }
    case Tag::Integer:
        r.fixed = takeRaw<std::int64_t>(in, at);
        break;
    case Tag::Floating:
        r.fixed = takeRaw<double>(in, at);
        break;
    case Tag::Date:
        r.fixed = takeRaw<values::Date>(in, at);
        break;
    case Tag::Time:
        r.fixed = takeRaw<values::Time>(in, at);
        break;
    case Tag::Timestamp:
        r.fixed = takeRaw<values::Timestamp>(in, at);
        break;
    case Tag::Empty:
    case Tag::Null:
        break;
    }
    return r;
}

} // namespace joken::spreadsheet::records
