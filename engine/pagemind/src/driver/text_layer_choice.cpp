#include "driver/text_layer_choice.hpp"

namespace orvanta::pagemind {

bool _use_text_layer_path(docbase::Page&, bool, bool) { return false; }

}  // namespace orvanta::pagemind
