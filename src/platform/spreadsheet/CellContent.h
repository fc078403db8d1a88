#pragma once

// How a value is kept in a cell: numbers stay numbers while a spreadsheet
// program can hold every digit of them (15 significant digits); everything
// else becomes text that shows the value exactly.

#include "platform/spreadsheet/Value.h"

#include <QString>

namespace joken::spreadsheet {

struct CellContent
{
    enum class Kind {
        None, // nothing is written (an Empty element)
        Number, // `number`
        Text, // `text`; the empty text gives an empty cell that keeps its format
    };
    Kind kind = Kind::None;
    double number = 0;
    QString text;
};

CellContent cellContent(const Value& value);

// The most significant digits a cell's number keeps.
inline constexpr int kNumberDigits = 15;

} // namespace joken::spreadsheet
