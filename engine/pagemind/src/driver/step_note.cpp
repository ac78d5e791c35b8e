#include "driver/step_note.hpp"

#include <cstdio>
#include <stdexcept>

namespace orvanta::pagemind::detail {

void step_note(const std::string& area, const std::string& what, const std::exception_ptr& error) noexcept {
  try {
    std::string why = "unknown error";
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
      // Only the text of the note is wanted here; the caller decided what to do.
    }
    const std::string line = "[" + area + "] " + what + ": " + why + "\n";
    std::fputs(line.c_str(), stderr);
  } catch (...) {
    // A note that cannot be written (no memory) is dropped: it never ends the work.
  }
}

}  // namespace orvanta::pagemind::detail
