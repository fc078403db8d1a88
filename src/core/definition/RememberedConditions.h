#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionValues.h"
#include "core/settings/RememberedValues.h"

#include <QHash>
#include <QList>

namespace joken {

// What to keep of a Print's values: every control that takes a value, by
// its index and type word.
QList<RememberedValue> rememberedValuesOf(const ConditionDefinition& definition, const ConditionValues& values);

// `initial` with each remembered value that still fits its control: the
// same index and type word, and a value its field takes (a list's entry
// that is still in the list). Any other keeps its starting value.
ConditionValues withRememberedValues(
    const ConditionDefinition& definition, const QList<RememberedValue>& remembered, ConditionValues initial);

// The remembered entry of each list (same index and type word), whether it
// is in the list now or not: a list filled later picks it once it is there.
QHash<int, QString> rememberedListEntries(
    const ConditionDefinition& definition, const QList<RememberedValue>& remembered);

} // namespace joken
