/*
 * Parses cell addresses and ranges, with one left-to-right pass per address: optional $, letters,
 * optional $, digits, then the end of the text.
 */
#include "platform/spreadsheet/CellReference.h"

#include "platform/spreadsheet/WorkbookStream.h"

namespace joken::spreadsheet {

std::optional<CellAddress> parseCellAddress(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$') {
        ++i;
    }
    CellAddress a;
    const std::size_t letters = i;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
        const char c = static_cast<char>(text[i] & ~0x20);
        // Letters are digits in base 26 counting from 1: "AB" gives 1, then 1 * 26 + 2 = 28.
        // Checking the limit at each letter also keeps a long run from overflowing.
        a.column = a.column * 26 + (c - 'A' + 1);
        if (a.column > kSheetColumns) {
            return std::nullopt;
        }
        ++i;
    }
    if (i == letters) {
        return std::nullopt;
    }
    if (i < text.size() && text[i] == '$') {
        ++i;
    }
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        a.row = a.row * 10 + (text[i] - '0');
        if (a.row > kSheetRows) {
            return std::nullopt;
        }
        ++i;
    }
    // Refuses "B", "B5x" and "B05". The first test also guards text[digits], which is a digit only
    // when one was read.
    if (i == digits || i != text.size() || text[digits] == '0') {
        return std::nullopt;
    }
    return a;
}

std::optional<CellRange> parseCellRange(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        const auto a = parseCellAddress(text);
        if (!a) {
            return std::nullopt;
        }
        return CellRange { *a, *a };
    }
    const auto a = parseCellAddress(text.substr(0, colon));
    const auto b = parseCellAddress(text.substr(colon + 1));
    if (!a || !b) {
        return std::nullopt;
    }
    // The corners keep the order given: "E9:A5" has E9 as its first.
    return CellRange { *a, *b };
}

} // namespace joken::spreadsheet
