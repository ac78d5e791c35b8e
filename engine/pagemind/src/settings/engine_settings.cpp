#include "settings/engine_settings.hpp"

namespace orvanta::pagemind {

const EngineSettings& engine_settings() {
  static const EngineSettings settings = read_engine_settings();
  return settings;
}

}  // namespace orvanta::pagemind
