#pragma once

namespace joken {

// The program's entry: single-instance guard, build, show, connect, run.
int Main(int argc, char** argv);

} // namespace joken
