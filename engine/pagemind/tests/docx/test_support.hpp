// Small helpers shared by the DOCX building-block tests.
#pragma once

#include <cstdlib>

#include "../support/env_guard.hpp"
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace orvanta::pagemind::testing {

inline std::string xml_of(pugi::xml_node n) {
  std::ostringstream os;
  n.print(os, "", pugi::format_raw);
  return os.str();
}

inline std::vector<std::string> child_names(pugi::xml_node n) {
  std::vector<std::string> out;
  for (auto c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) out.emplace_back(c.name());
  return out;
}

// Sets (or clears, with nullptr) an environment variable for one scope.
using ScopedEnv = EnvGuard;

}  // namespace orvanta::pagemind::testing
