// The scripted self-test: every area of the program once, one line each on
// standard output ("ORVANTA_SELFTEST <area>: ..."), then the program quits.
#pragma once

#include "engine_bind.hpp"

namespace orvanta::shell {

class MainWindow;

// Runs the checks on the GUI thread; returns normally unless the recognition
// or engine-build check fails, which ends the process with exit code 1.
void run_selftest(MainWindow& window, const WindowEngine& engine);

}  // namespace orvanta::shell
