#pragma once

// The tags of an XML text one after the other, with their byte offsets, so
// that a part of a template can be copied around the few places changed.
// Comments, processing instructions, CDATA and the text between tags are
// skipped. Names are compared without their namespace prefix.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace joken::spreadsheet::xml {

struct Tag
{
    std::size_t begin = 0; // offset of '<'
    std::size_t end = 0; // offset just past '>'
    std::string_view name; // local name, without a prefix
    bool closing = false; // </name>
    bool empty = false; // <name ... />
    std::string_view text; // the whole tag
};

class TagScanner
{
public:
    explicit TagScanner(std::string_view xml, std::size_t from = 0)
        : m_xml(xml)
        , m_at(from)
    {
    }
    // The next element tag, or nothing at the end (also of a damaged text).
    std::optional<Tag> next();

private:
    std::string_view m_xml;
    std::size_t m_at;
};

// The value of attribute `name` (as written, prefix included) in a
// start tag, as written (entities left as they are).
std::optional<std::string_view> attribute(const Tag& tag, std::string_view name);

// `tag` with attribute `name` set to `value` (added before the end when absent).
std::string withAttribute(const Tag& tag, std::string_view name, std::string_view value);

// XML text with &amp; &lt; &gt; &quot; &apos; and numeric references decoded.
std::string unescape(std::string_view text);
std::string escape(std::string_view text);

} // namespace joken::spreadsheet::xml
