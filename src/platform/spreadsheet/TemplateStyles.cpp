// Which of a template's cell styles show a number as a date or a time.
#include "platform/spreadsheet/TemplateBook.h"
#include "platform/spreadsheet/XmlTags.h"

#include <map>

namespace joken::spreadsheet {
namespace {

// The built-in number formats that are dates or times.
bool builtInDate(int id)
{
    // Ids between the ranges, such as 37 or 49 (the text format), stay numbers.
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36)
        || (id >= 50 && id <= 58);
}

// A format code shows a date when it has a date or time letter outside
// quotes, brackets ("[Red]", "[$-411]") and escaped characters.
bool dateCode(std::string_view code)
{
    if (code.size() >= 7 && (code.substr(0, 7) == "General" || code.substr(0, 7) == "GENERAL")) {
        return false;
    }
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The character after one of these is literal, a width or a fill, so it is jumped
            // over: in 0\d the d is never looked at and the code stays a number.
            ++i;
        } else if (c == '[') {
            // [h]:mm is a time because its bracket starts with h. For [Red]0 the text inside is
            // "Red", which does not count, and the scan goes on behind the bracket; without that
            // jump the d of Red would make it a date.
            const auto close = code.find(']', i);
            // [h], [mm], [ss]: elapsed times are times.
            const std::string_view inside
                = code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
            if (!inside.empty()
                && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' || inside[0] == 's')) {
                return true;
            }
            if (close == std::string_view::npos) {
                return false;
            }
            i = close;
        } else if (c == ';') {
            return false; // the first section decides
        } else {
            switch (c) {
            case 'y':
            case 'Y':
            case 'm':
            case 'M':
            case 'd':
            case 'D':
            case 'h':
            case 'H':
            case 's':
            case 'S':
            case 'g': // an era (Japanese calendar)
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

// Reads plain decimal digits. Empty text, a sign, any other character or too long a number gives
// -1, which is in none of the built-in date ranges.
int number(std::string_view s)
{
    int n = 0;
    for (const char c : s) {
        // The limit is tested before each multiplication, so n reaches 10,000,009 at most and
        // cannot overflow.
        if (c < '0' || c > '9' || n > 1'000'000) {
            return -1;
        }
        n = n * 10 + (c - '0');
    }
    return s.empty() ? -1 : n;
}

} // namespace

// Fills m_dateStyles in one pass, with one entry for each xf of cellXfs, so that a cell's style
// index is also the index here. The pass relies on the number formats standing before cellXfs,
// since each xf is looked up as soon as it is met. A book without the styles part adds no entry.
void TemplateBook::readStyles()
{
    const std::string part = "xl/styles.xml";
    if (!m_zip.contains(part)) {
        return;
    }
    const std::string styles = m_zip.read(part);
    std::map<int, bool> customDates;
    bool inCellXfs = false;
    xml::TagScanner tags(styles);
    while (const auto tag = tags.next()) {
        if (tag->name == "numFmt" && !tag->closing) {
            customDates[number(xml::attribute(*tag, "numFmtId").value_or(""))]
                = dateCode(xml::unescape(xml::attribute(*tag, "formatCode").value_or("")));
        } else if (tag->name == "cellXfs") {
            // The xf elements of cellStyleXfs must not be counted, as they would shift every
            // index. An empty <cellXfs/> has no closing tag to wait for, so it does not switch the
            // flag on.
            inCellXfs = !tag->closing && !tag->empty;
        } else if (inCellXfs && tag->name == "xf" && !tag->closing) {
            const int id = number(xml::attribute(*tag, "numFmtId").value_or("0"));
            const auto custom = customDates.find(id);
            // A format the book defines itself goes before the built-in meaning of the same id.
            m_dateStyles.push_back(custom != customDates.end() ? custom->second : builtInDate(id));
        }
    }
}

bool TemplateBook::dateColumn(int offset) const
{
    const auto style = dataStyle(offset);
    if (!style) {
        return false;
    }
    // An empty style text leaves the index at 0, the first style.
    int index = 0;
    for (const char c : *style) {
        if (c < '0' || c > '9') {
            return false;
        }
        index = index * 10 + (c - '0');
        if (index > 1'000'000) {
            return false;
        }
    }
    // An index past the styles that were read is no date.
    return static_cast<std::size_t>(index) < m_dateStyles.size()
        && m_dateStyles[static_cast<std::size_t>(index)];
}

} // namespace joken::spreadsheet
