#include "textlayer/log.hpp"

#include <cstdio>
#include <stdexcept>

namespace orvanta::pagemind::detail {

void textlayer_note(const std::string& what, const std::exception_ptr& error) noexcept {
  try {
    std::string why = "unknown error";
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    const std::string line = "[textlayer] " + what + ": " + why + "\n";
    std::fputs(line.c_str(), stderr);
  } catch (...) {
  }
}

}  // namespace orvanta::pagemind::detail
