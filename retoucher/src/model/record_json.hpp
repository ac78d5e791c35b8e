// The records as JSON: the one codec behind undo snapshots, the copy of an
// edit kept while the text field is open, and text equality of edits.
#pragma once

#include <string>

#include "model/canonical_json.hpp"
#include "model/records.hpp"

namespace orvanta::retoucher {

Json to_json(const CharStyle& s);
Json to_json(const BlockFrame& f);
Json to_json(const LineBox& b);
Json to_json(const LineEdit& e);

// Readers throw (nlohmann's errors or std::invalid_argument) on a value of
// the wrong kind; absent members keep their defaults.
CharStyle char_style_from_json(const Json& j);
BlockFrame frame_from_json(const Json& j);
LineBox box_from_json(const Json& j);
LineEdit edit_from_json(const Json& j);

// The canonical text of one edit, and the edit read back from it.
std::string edit_text(const LineEdit& e);
LineEdit edit_from_text(const std::string& text);

}  // namespace orvanta::retoucher
