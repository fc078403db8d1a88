#pragma once

#include "conditions/ConditionView.h"

namespace joken {

// Walks the controls in index order; at the first that breaks its rule warns,
// brings its tab to the front, focuses it and returns false. Catches nothing.
bool ValidateConditions(ConditionView& view);

// Selects the tab that MAIN.INI names for control i at this moment, then
// focuses the control. Catches nothing.
void FocusCondition(ConditionView& view, qint16 index);

} // namespace joken
