#include "textlayer/log.hpp"

#include "driver/step_note.hpp"

namespace orvanta::pagemind::detail {

void textlayer_note(const std::string& what, const std::exception_ptr& error) noexcept {
  step_note("textlayer", what, error);
}

}  // namespace orvanta::pagemind::detail
