#include "platform/spreadsheet/CellRecords.h"

#include <cstdint>
#include <cstring>

namespace joken::spreadsheet::records {
namespace {

template <class T> void putRaw(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T> T takeRaw(const std::string& in, std::size_t& at)
{
    T value;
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
    putTag(out, tag);
    putRaw(out, static_cast<std::uint32_t>(text.size()));
    if (out.size() % 2 != 0) {
        out.push_back('\0');
    }
    out.append(reinterpret_cast<const char*>(text.utf16()), static_cast<std::size_t>(text.size()) * 2);
}

void putBytes(std::string& out, Tag tag, std::string_view bytes)
{
    putTag(out, tag);
    putRaw(out, static_cast<std::uint32_t>(bytes.size()));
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

void putValue(std::string& out, const Value& value)
{
    switch (value.index()) {
    case 0:
        putEmpty(out);
        break;
    case 1:
        putUtf16(out, Tag::Text, std::get<QString>(value));
        break;
    case 2:
        putTag(out, Tag::Integer);
        putRaw(out, std::get<std::int64_t>(value));
        break;
    case 3:
        putTag(out, Tag::Floating);
        putRaw(out, std::get<double>(value));
        break;
    case 4:
        putUtf16(out, Tag::Decimal, std::get<Decimal>(value).text);
        break;
    case 5:
        putTag(out, Tag::Date);
        putRaw(out, std::get<Date>(value));
        break;
    case 6:
        putTag(out, Tag::Time);
        putRaw(out, std::get<Time>(value));
        break;
    case 7:
        putTag(out, Tag::Timestamp);
        putRaw(out, std::get<Timestamp>(value));
        break;
    case 8: {
        const QByteArray& b = std::get<QByteArray>(value);
        putBytes(out, Tag::Binary, std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
        break;
    }
    default:
        putEmpty(out);
        break;
    }
}

Record take(const std::string& in, std::size_t& at)
{
    Record r;
    r.tag = static_cast<Tag>(in[at++]);
    switch (r.tag) {
    case Tag::Text:
    case Tag::Decimal: {
        const auto units = takeRaw<std::uint32_t>(in, at);
        at += at % 2;
        r.text = QStringView(reinterpret_cast<const char16_t*>(in.data() + at), units);
        at += std::size_t { units } * 2;
        break;
    }
    case Tag::Utf8Text:
    case Tag::Binary: {
        const auto size = takeRaw<std::uint32_t>(in, at);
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
        r.fixed = takeRaw<Date>(in, at);
        break;
    case Tag::Time:
        r.fixed = takeRaw<Time>(in, at);
        break;
    case Tag::Timestamp:
        r.fixed = takeRaw<Timestamp>(in, at);
        break;
    case Tag::Empty:
        break;
    }
    return r;
}

} // namespace joken::spreadsheet::records
