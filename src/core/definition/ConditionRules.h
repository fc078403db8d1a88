#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionValues.h"

#include <QString>
#include <optional>

namespace joken {

// The first condition whose value cannot be used, with the warning for it.
struct ConditionRefusal
{
    int index = 0;
    QString warning;
};

// Walks the controls in index order and stops at the first that breaks its
// rule: a list with nothing selected, a number field that holds no number, a
// date field that holds no real date (YYYYMMDD). Nothing: every value can be used.
std::optional<ConditionRefusal> checkConditions(
    const ConditionDefinition& definition, const ConditionValues& values);

} // namespace joken
