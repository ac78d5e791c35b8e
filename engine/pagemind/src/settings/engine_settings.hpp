// The engine's sizing values, read from the ORVANTA_ variables once per process.
#pragma once

#include "orvanta/layout/constants.hpp"

namespace orvanta::pagemind {

// The one settings instance of the engine: read from the environment on first
// use and kept unchanged for the life of the process.
const EngineSettings& engine_settings();

}  // namespace orvanta::pagemind
