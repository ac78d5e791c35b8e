// A short note from the text-layer path about a failure it steps over. The
// worker's standard error ends up in its job folder, so that is where notes go.
#pragma once

#include <exception>
#include <string>

namespace orvanta::pagemind::detail {

// Writes "[textlayer] <what>: <error text>" to standard error; never throws.
void textlayer_note(const std::string& what, const std::exception_ptr& error) noexcept;

}  // namespace orvanta::pagemind::detail
