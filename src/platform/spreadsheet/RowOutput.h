#pragma once

// What a report's rows are written into: a workbook or CSV files. The
// report's writer feeds either the same way; each keeps "complete or absent"
// for its own files.

#include "platform/values/Value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

namespace joken::spreadsheet {

class RowOutput
{
public:
    virtual ~RowOutput() = default;

    // The first sheet's header row (under the target's sheet name).
    virtual void setColumns(const QStringList& names) = 0;
    // Ends the present sheet and starts another with this header row.
    virtual void startSheet(const QString& name, const QStringList& names) = 0;
    // One whole row: its cells in column order.
    void addRow(const values::Value* cells, int count)
    {
        beginRow();
        for (int c = 0; c < count; ++c) {
            cell(cells[c]);
        }
        endRow();
    }
    virtual void beginRow() = 0;
    virtual void cell(const values::Value& value) = 0;
    // A text given as the driver's UTF-8 bytes.
    virtual void utf8Cell(std::string_view text) = 0;
    virtual void endRow() = 0;
    // Completes every file and gives them their names; returns them, the
    // main one first (nothing when `stillWanted` dropped them at the end).
    virtual QStringList finishAll(const std::function<bool()>& stillWanted) = 0;
    virtual qint64 rows() const = 0;
    virtual int sheets() const = 0;
    virtual qint64 replacedCharacters() const = 0;
};

} // namespace joken::spreadsheet
