#pragma once

namespace joken::ui {

// Whether a window can be opened here: a display is named (DISPLAY,
// WAYLAND_DISPLAY), or QT_QPA_PLATFORM names a platform that needs none
// (offscreen, …). Asked before QApplication is made: without a display Qt
// aborts with advice to reinstall the program.
bool displayAvailable();

// Says in one line on standard error that `program` has no display.
void tellNoDisplay(const char* program);

} // namespace joken::ui
