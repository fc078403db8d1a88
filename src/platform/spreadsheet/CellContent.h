#pragma once

// How a value is kept in a cell: numbers stay numbers while a spreadsheet
// program can hold every digit of them (15 significant digits); everything
// else becomes text that shows the value exactly.

#include "platform/values/Value.h"

#include <QString>
#include <string>

namespace joken::spreadsheet {

struct CellContent
{
    enum class Kind {
        Number, // `number`
        Text, // `text`; the empty text (and Null) gives an empty cell that keeps its format
    };
    Kind kind = Kind::Text;
    double number = 0;
    QString text;
};

CellContent cellContent(const values::Value& value);

// A value as exact text, as a cell shows it: numbers with every digit they
// have (the database's own text for exact decimals), dates, times and binary
// as cellContent() writes them, Null as the empty text.
QString cellText(const values::Value& value);
// The same text appended to `out` as UTF-8, without a QString on the way
// for numbers, dates and times.
void appendCellText(const values::Value& value, std::string& out);

// The most significant digits a cell's number keeps.
inline constexpr int kNumberDigits = 15;

} // namespace joken::spreadsheet
