#pragma once

namespace joken {

class ConditionForm;

// Brings a condition the check refused to the user: selects `tab` (the tab
// MAIN.INI names for it now) and focuses the control, without the field
// that had the focus warning a second time about being left. Throws
// joken::Error when the tab or the control cannot be shown.
void focusCondition(ConditionForm& form, int index, int tab);

} // namespace joken
