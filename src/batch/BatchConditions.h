#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionValues.h"

#include <QString>

namespace joken::batch {

// The condition values of a run without a window: each control starts with
// its DEFAULT (a date formula evaluated for today) or else the value a new
// window would give it (today's date, "0", the first list entry, empty
// text) — never values remembered from the window — and can be set by index.
class BatchConditions
{
public:
    BatchConditions(const ConditionDefinition& definition, ConditionValues initial);

    // Sets condition `index`. Throws joken::Error (Japanese) for an index
    // without a value (no such control, a label, an unknown type word) and for
    // a list value that is not one of its entries. A date takes YYYYMMDD,
    // YYYY/MM/DD or YYYY-MM-DD and keeps the 8 digits.
    void set(int index, const QString& value);

    const ConditionValues& values() const { return m_values; }

private:
    const ConditionControlDefinition* control(int index) const;

    const ConditionDefinition& m_definition;
    ConditionValues m_values;
};

} // namespace joken::batch
