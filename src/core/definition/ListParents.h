#pragma once

#include "core/definition/ConditionDefinition.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace joken {

// A list whose entries come (also) from the database (ITEM_SQL).
bool isQueryList(const ConditionControlDefinition& control);

// The entries a list has before any query runs: ITEM_ALL (when given), then
// ITEM_TEXT1, ITEM_TEXT2, ... A query list's rows follow them.
QStringList fixedEntries(const ConditionControlDefinition& control);

// A list's entries as the user sees them: its fixed entries, then the rows
// its query gave (first column, in the query's order).
QStringList listEntries(const ConditionControlDefinition& control, const QStringList& queryRows);

// The query lists in the order they are filled: every list after the query
// lists its ITEM_PARAMS names (parents first), otherwise in index order.
// Lists caught in a circle are left out (the definition refuses them).
QList<int> listFillOrder(const ConditionDefinition& definition);

// The controls of the first circle of ITEM_PARAMS (A names B, B names A), in
// the order they name each other; empty when there is none.
QList<int> listCycle(const ConditionDefinition& definition);

// The query lists whose ITEM_PARAMS name condition `index`, in index order:
// the lists to fill again when its value changes.
QList<int> listsFilledFrom(const ConditionDefinition& definition, int index);

} // namespace joken
