#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionValues.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <stop_token>

namespace joken::batch {

// The condition values of a run without a window: each control starts with
// its DEFAULT (a date formula evaluated for today) or else the value a new
// window would give it (today's date, "0", the first list entry, empty
// text) — never values remembered from the window — and can be set by index.
// Setting and ticking take time linear in the values given and the list's
// entries, and look at `stop` between them: a call that returns false was
// stopped before it was done (the condition is then part-set, and the run
// is meant to end).
class BatchConditions
{
public:
    BatchConditions(const ConditionDefinition& definition, ConditionValues initial);

    // Sets condition `index` to `values`, the ones given for it in the order
    // given. Each is checked by the window's field rules (a list's value
    // must be one of its entries); a multi-choice list ticks every one,
    // keeping the ones ticked before, any other condition takes the last. A
    // date takes YYYYMMDD, YYYY/MM/DD or YYYY-MM-DD and keeps the 8 digits.
    // A query list's values are checked once the list is filled
    // (settleList). Throws joken::Error (Usage, Japanese) for an index
    // without a value (no such control, a label, an unknown type word) and
    // at the first value refused.
    bool set(int index, const QStringList& values, const std::stop_token& stop = {});

    // Query list `index` was filled with `entries` for the values set so
    // far: the values given for it must be among them (else joken::Error,
    // Usage, at the first that is not); a list not set gets its DEFAULT
    // when the list holds it, else the first entry.
    bool settleList(int index, const QStringList& entries, const std::stop_token& stop = {});
    // A list's entries: as filled, else its own (ITEM_ALL, ITEM_TEXTk).
    QStringList entries(int index) const;

    const ConditionValues& values() const { return m_values; }

private:
    const ConditionControlDefinition* control(int index) const;
    bool tick(const ConditionControlDefinition& list, const QStringList& entries,
        const QHash<QString, qsizetype>& positions, const QStringList& given, const std::stop_token& stop);
    [[noreturn]] void refuseValue(
        const ConditionControlDefinition& c, const QString& given, QString refusal) const;
    [[noreturn]] void refuseEntry(int index, const QString& given, const QStringList& entries) const;

    const ConditionDefinition& m_definition;
    ConditionValues m_values;
    QHash<int, QStringList> m_givenForLists; // query lists set before they were filled (each --set)
    QHash<int, QStringList> m_filled;
};

} // namespace joken::batch
