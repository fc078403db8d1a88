#pragma once

#include <memory>

namespace joken {

class MainWindow;
class ReportRun;

// The program's entry: single-instance guard, build, show, connect, run.
int runWindowProgram(int argc, char** argv);

// Start-up after the single-instance guard: the window over `run`, built
// from its MAIN.INI and still hidden. When the build fails the window is
// closed without ever being shown, and nullptr is returned. The status bar
// names what `joken-batch --check` would warn about in MAIN.INI.
std::unique_ptr<MainWindow> startConditionWindow(ReportRun& run);

} // namespace joken
