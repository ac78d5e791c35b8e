// A short note about a failure the engine steps over (a page element placed
// another way, a test left out). The worker's standard error ends up in its
// job folder, so that is where notes go.
#pragma once

#include <exception>
#include <string>

namespace orvanta::pagemind::detail {

// Writes "[<area>] <what>: <error text>" to standard error; never throws.
void step_note(const std::string& area, const std::string& what, const std::exception_ptr& error) noexcept;

}  // namespace orvanta::pagemind::detail
