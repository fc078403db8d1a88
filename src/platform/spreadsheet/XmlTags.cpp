/*
 * Scans XML text with a forward cursor instead of building a tree. The scanner yields tags whose
 * name and text are views into the scanned text, so that text must outlive them. Reading and
 * setting an attribute share one search for the value's position; setting returns a new string and
 * leaves the tag untouched. Values are read and inserted in their escaped form, and converting
 * them is a separate step for the caller.
 */
#include "platform/spreadsheet/XmlTags.h"

#include <charconv>

namespace joken::spreadsheet::xml {
namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view localName(std::string_view name)
{
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first byte carries the sequence length and the top bits, and each further byte six more
// bits. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Where the attribute's value starts and ends in the tag's text.
std::optional<std::pair<std::size_t, std::size_t>> findAttribute(std::string_view tag, std::string_view name)
{
    // Index 0 is '<', so the element name starts at 1 and is skipped first.
    std::size_t i = 1;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '>' && tag[i] != '/') {
        ++i;
    }
    while (i < tag.size()) {
        // Skipping '/' and '>' here carries the index to the end of the text after the last
        // attribute; the quote check below then ends the search.
        while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '/' || tag[i] == '>')) {
            ++i;
        }
        const std::size_t nameStart = i;
        while (i < tag.size() && tag[i] != '=' && !isSpace(tag[i]) && tag[i] != '>') {
            ++i;
        }
        const std::string_view attributeName = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '=')) {
            ++i;
        }
        // An attribute without a quoted value stops the whole search, so attributes after it are
        // not found.
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) {
            return std::nullopt;
        }
        const char quote = tag[i];
        // The increment steps over the opening quote. An empty value therefore gives equal start
        // and end.
        const std::size_t valueStart = ++i;
        while (i < tag.size() && tag[i] != quote) {
            ++i;
        }
        if (i >= tag.size()) {
            return std::nullopt;
        }
        // The name is compared after the whole value has been passed, so something like a name
        // inside another attribute's quotes cannot match.
        if (attributeName == name) {
            return std::pair { valueStart, i };
        }
        ++i;
    }
    return std::nullopt;
}

} // namespace

// The cursor moves past a construct once its end is found. When the end is missing, m_at stays
// before it, and further calls return nothing again.
std::optional<Tag> TagScanner::next()
{
    for (;;) {
        const std::size_t open = m_xml.find('<', m_at);
        // Requiring one character after '<' makes rest[1] valid below.
        if (open == std::string_view::npos || open + 1 >= m_xml.size()) {
            return std::nullopt;
        }
        const std::string_view rest = m_xml.substr(open);
        // Comments and CDATA may contain '>', so they are recognised before the general "<!" case,
        // which stops at the first '>'.
        if (rest.substr(0, 4) == "<!--") {
            const auto close = m_xml.find("-->", open + 4);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            m_at = close + 3;
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            const auto close = m_xml.find("]]>", open + 9);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            m_at = close + 3;
            continue;
        }
        if (rest[1] == '?' || rest[1] == '!') {
            const auto close = m_xml.find('>', open);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            m_at = close + 1;
            continue;
        }
        // The tag's end: the first '>' outside a quoted value.
        std::size_t i = open + 1;
        // Holds the quote character that is open, or 0 outside quotes. In <a b="x>y"> the first
        // '>' is passed over and the last one ends the tag.
        char quote = 0;
        for (; i < m_xml.size(); ++i) {
            const char c = m_xml[i];
            if (quote != 0) {
                if (c == quote) {
                    quote = 0;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= m_xml.size()) {
            return std::nullopt;
        }
        Tag tag;
        tag.begin = open;
        tag.end = i + 1;
        tag.text = m_xml.substr(open, tag.end - open);
        tag.closing = tag.text[1] == '/';
        // The character before '>' decides. A closing tag is excluded, so closing and empty are
        // never both set.
        tag.empty = !tag.closing && tag.text[tag.text.size() - 2] == '/';
        std::size_t nameStart = tag.closing ? 2 : 1;
        std::size_t nameEnd = nameStart;
        while (nameEnd < tag.text.size() && !isSpace(tag.text[nameEnd]) && tag.text[nameEnd] != '>'
            && tag.text[nameEnd] != '/') {
            ++nameEnd;
        }
        tag.name = localName(tag.text.substr(nameStart, nameEnd - nameStart));
        m_at = tag.end;
        return tag;
    }
}

// An attribute that is present but empty gives an empty view, which differs from nullopt for an
// absent one.
std::optional<std::string_view> attribute(const Tag& tag, std::string_view name)
{
    const auto at = findAttribute(tag.text, name);
    if (!at) {
        return std::nullopt;
    }
    return tag.text.substr(at->first, at->second - at->first);
}

std::string withAttribute(const Tag& tag, std::string_view name, std::string_view value)
{
    std::string out(tag.text);
    if (const auto at = findAttribute(tag.text, name)) {
        // Just the characters between the quotes are replaced, so the quotes already there stay.
        // The value is not escaped here.
        out.replace(at->first, at->second - at->first, value);
        return out;
    }
    // The insertion point lies before "/>" or ">". For <c r="A1"/>, 11 characters long, it is 9,
    // and adding s as 2 gives <c r="A1" s="2"/>.
    const std::size_t end = tag.empty ? out.size() - 2 : out.size() - 1;
    out.insert(end, " " + std::string(name) + "=\"" + std::string(value) + "\"");
    return out;
}

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const auto semi = text.find(';', i);
        // With no ';' left in the text, the '&' is kept as an ordinary character.
        if (semi == std::string_view::npos) {
            out += text[i];
            continue;
        }
        const std::string_view entity = text.substr(i + 1, semi - i - 1);
        if (entity == "amp") {
            out += '&';
        } else if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (!entity.empty() && entity[0] == '#') {
            const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            std::uint32_t c = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
            // Missing digits, a number too large for 32 bits or one above the last Unicode code
            // point leave the reference in the output as written. An unknown entity name is
            // treated likewise.
            if (r.ec != std::errc() || c > 0x10FFFF) {
                out.append(text.substr(i, semi - i + 1));
            } else {
                appendUtf8(out, c);
            }
        } else {
            out.append(text.substr(i, semi - i + 1));
        }
        // Continuing after the ';' means decoded characters are not decoded again: "&amp;lt;"
        // becomes "&lt;", not "<".
        i = semi;
    }
    return out;
}

// An apostrophe is left as it is, so the result fits element text and values in double quotes, the
// kind withAttribute() adds.
std::string escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace joken::spreadsheet::xml
