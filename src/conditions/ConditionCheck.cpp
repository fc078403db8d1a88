#include "conditions/ConditionCheck.h"

// Placeholder: the check lands with the conditions work.
namespace joken {
bool ValidateConditions(ConditionView&) { return true; }
void FocusCondition(ConditionView&, qint16) {}
} // namespace joken
