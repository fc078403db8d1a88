#pragma once

// Cell addresses as a sheet writes them: "B5", "$B$5", "A5:E9".

#include <optional>
#include <string_view>

namespace joken::spreadsheet {

struct CellAddress
{
    int row = 0; // 1-based
    int column = 0; // 1-based
};

// "B5" or "$B$5" within the sheet's limits; nothing for anything else.
std::optional<CellAddress> parseCellAddress(std::string_view text);

struct CellRange
{
    CellAddress first;
    CellAddress last;
};

// "A5:E9" or a single cell "A5".
std::optional<CellRange> parseCellRange(std::string_view text);

} // namespace joken::spreadsheet
