// The scripted self-test: every area of the program once, one line each on
// standard output ("ORVANTA_SELFTEST <area>: ..."), then the program quits.
#pragma once

#include "engine_bind.hpp"

namespace orvanta::shell {

class MainWindow;

// Runs the checks on the GUI thread. Returns true when every area passed (the
// "ok" line was printed), false when any failed (no "ok" line); an exception
// in the recognition or engine-build check ends the process with exit code 1.
bool run_selftest(MainWindow& window, const WindowEngine& engine);

}  // namespace orvanta::shell
