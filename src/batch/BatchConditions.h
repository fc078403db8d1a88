#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionValues.h"

#include <QHash>
#include <QString>
#include <QStringList>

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
    // YYYY/MM/DD or YYYY-MM-DD and keeps the 8 digits. A multi-choice list
    // ticks the entry given, keeping the ones ticked before. A query list's
    // value is checked once the list is filled (settleList).
    void set(int index, const QString& value);

    // Query list `index` was filled with `entries` for the values set so
    // far: the value given for it must be one of them (else joken::Error,
    // Usage); a list not set gets the first entry.
    void settleList(int index, const QStringList& entries);
    // A list's entries: as filled, else its own (ITEM_ALL, ITEM_TEXTk).
    QStringList entries(int index) const;

    const ConditionValues& values() const { return m_values; }

private:
    const ConditionControlDefinition* control(int index) const;
    void tick(const ConditionControlDefinition& list, const QStringList& entries, const QString& entry);
    [[noreturn]] void refuseEntry(int index, const QString& given, const QStringList& entries) const;

    const ConditionDefinition& m_definition;
    ConditionValues m_values;
    QHash<int, QStringList> m_givenForLists; // query lists set before they were filled (each --set)
    QHash<int, QStringList> m_filled;
};

} // namespace joken::batch
