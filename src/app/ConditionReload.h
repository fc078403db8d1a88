#pragma once

namespace joken {

class MainWindow;
class ReportRun;

// Reads MAIN.INI again and rebuilds the window's conditions from it: the
// caption, size, tabs and controls of the new file, each control keeping
// the value it had where it is still the same kind under the same CONTROL
// number and the value still fits (a list entry that is still there, a
// text within MAXLENGTH), and the selected tab where it still exists. A
// MAIN.INI that cannot be used is shown as an error box and changes
// nothing: the window and the report keep the last good definition. True
// when the conditions were rebuilt.
bool reloadConditionForm(MainWindow& window, ReportRun& run);

} // namespace joken
