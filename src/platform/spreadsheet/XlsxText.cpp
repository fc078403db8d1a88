/*
 * Converts a QString to UTF-8 in m_buffer and copies it on to m_escaped just when "_x" occurs in
 * it, so ordinary texts need no second copy. The returned pointer leads into one of these two
 * members.
 */
#include "platform/spreadsheet/XlsxText.h"

#include <string_view>

namespace joken::spreadsheet {
namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_xHHHH_" starting at `pos`.
bool isEscapeAt(std::string_view text, std::size_t pos)
{
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') {
        return false;
    }
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        if (!isHexDigit(text[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

const char* XlsxText::utf8(const QString& text)
{
    // Without the reset, half a surrogate pair at the end of one text could carry over into the
    // next.
    m_encoder.resetState();
    m_buffer.resize(static_cast<std::size_t>(m_encoder.requiredSpace(text.size())) + 1);
    char* end = m_encoder.appendToBuffer(m_buffer.data(), text);
    m_buffer.resize(static_cast<std::size_t>(end - m_buffer.data()));
    if (m_buffer.find("_x") == std::string::npos) {
        return m_buffer.c_str();
    }
    m_escaped.clear();
    const std::string_view view(m_buffer);
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (isEscapeAt(view, i)) {
            // The "_" itself is appended by the next line, so "_x0041_" becomes "_x005F_x0041_".
            m_escaped += "_x005F";
        }
        m_escaped += view[i];
    }
    return m_escaped.c_str();
}

} // namespace joken::spreadsheet
