#include "app/conditions/ConditionCheck.h"

#include "app/conditions/ConditionField.h"
#include "app/conditions/ConditionForm.h"

namespace joken {

void focusCondition(ConditionForm& form, int index, int tab)
{
    // The user was warned already; the field that held the focus must not
    // warn a second time about being left.
    ConditionField::LeaveCheckSuspension quiet;
    form.selectTab(tab);
    form.focusCondition(index);
}

} // namespace joken
