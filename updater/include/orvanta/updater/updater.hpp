// updater: settings store, signed update checks, engine staging and activation.
#pragma once

namespace orvanta::updater {

// The engine build number of the built-in engine.
inline constexpr int ENGINE_BUILD = 41;

}  // namespace orvanta::updater
