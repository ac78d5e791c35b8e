// Per-character styles: the CharStyle list of an edit follows its text while
// the user types and becomes the style runs of the edit's payload. Positions
// count code points.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace orvanta::retoucher {

namespace detail {
// The CharStyle keys, in the order in which styles are compared.
inline constexpr std::array<const char*, 5> STYLE_KEYS = {"b", "i", "f", "k", "c"};
}  // namespace detail

// One run of equally styled text of a payload's `runs`.
struct StyleRun {
  std::string t;
  CharStyle style;
  bool operator==(const StyleRun&) const = default;
};

// The edit's line-level style as a CharStyle.
CharStyle _base_style(const LineEdit& e);
// The edit's own `attrs`, (re)built from the base style unless it has one
// entry per character of the text.
std::vector<CharStyle>& _ensure_attrs(LineEdit& e);
// The style of every character of the text: the edit's own list when it has
// one entry per character, else the base style for each. Reads only: showing
// a line's styles never changes its edit.
std::vector<CharStyle> char_styles(const LineEdit& e);
// The style of the character at pos, clamped into the text; the base style
// for an empty text.
CharStyle _style_at(const LineEdit& e, long pos);
// Every entry carries exactly the line-level style (or there are none).
bool _attrs_uniform(const LineEdit& e);
// Carries the styles over from the edit's text to new_text: the common
// beginning and end keep theirs, the characters between take the style of
// the left neighbour of the change. Stores and returns the new list; the
// caller sets the text afterwards.
std::vector<CharStyle>& _remap_attrs(LineEdit& e, const std::string& new_text);
// The text cut into runs of equal style; none for an empty text, a list that
// does not fit, or a single run.
std::optional<std::vector<StyleRun>> _runs_from_attrs(
    const std::string& text, const std::optional<std::vector<CharStyle>>& attrs);

// The one style every character shares when it differs from the line's own
// (all characters restyled together); none otherwise. Such a style reaches
// the page only through the payload's line-level keys.
std::optional<CharStyle> common_foreign_style(const std::string& text, const LineEdit& e);

}  // namespace orvanta::retoucher
