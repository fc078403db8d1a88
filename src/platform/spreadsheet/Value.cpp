/*
 * Keeps a block of values in one flat vector, row after row. Both access operators go through
 * index(), which throws on a wrong row or column before the vector is touched.
 */
#include "platform/spreadsheet/Value.h"

#include "platform/Error.h"

#include <algorithm>

namespace joken::spreadsheet {

// Negative counts become 0. The counts must stay declared before the vector, whose size is
// computed from them.
ValueArray::ValueArray(int rows, int columns)
    : m_rows(std::max(rows, 0))
    , m_columns(std::max(columns, 0))
    , m_values(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_columns))
{
}

std::size_t ValueArray::index(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("インデックスが有効範囲にありません。(配列 %1 行 × %2 列の (%3, %4))")
                .arg(m_rows)
                .arg(m_columns)
                .arg(row)
                .arg(column));
    }
    // With 4 columns, (2, 1) is element 2 * 4 + 1 = 9.
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns)
        + static_cast<std::size_t>(column);
}

Value& ValueArray::operator()(int row, int column)
{
    return m_values[index(row, column)];
}

const Value& ValueArray::operator()(int row, int column) const
{
    return m_values[index(row, column)];
}

bool ValueArray::rowIsEmpty(int row) const
{
    // An empty QString is a value here, not Empty. With no columns the row counts as empty.
    for (int column = 0; column < m_columns; ++column) {
        if (!std::holds_alternative<Empty>((*this)(row, column))) {
            return false;
        }
    }
    return true;
}

} // namespace joken::spreadsheet
