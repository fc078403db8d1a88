#pragma once

#include <memory>

namespace joken {

class MainWindow;

// The program's entry: single-instance guard, build, show, connect, run.
int Main(int argc, char** argv);

// Start-up after the single-instance guard: no connection yet, a new
// connection object, the window built from MAIN.INI and still hidden. When
// the build fails the window is closed (which releases the connection
// object) without ever being shown, and nullptr is returned.
std::unique_ptr<MainWindow> StartConditionWindow();

} // namespace joken
