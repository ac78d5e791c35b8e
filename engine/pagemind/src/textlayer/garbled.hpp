// Trust tests of a PDF's text layer from its plain text: the page test for the
// traces a broken glyph-to-Unicode map leaves, and the document vote over it.
#pragma once

#include <string>
#include <string_view>

#include "orvanta/docbase/pdf.hpp"

namespace orvanta::pagemind {

namespace detail {
inline constexpr int DOC_GARBLED_MIN = 2;
inline constexpr double DOC_GARBLED_SHARE = 0.5;
}  // namespace detail

// True when the text (a page's whole text layer, not stripped) shows private
// or replacement code points, phonetic symbols or many vertical bars among its
// letters, or too many words with punctuation or digits between letters,
// mixed Cyrillic and Latin letters, or a Latin capital after a small letter.
bool _textlayer_looks_garbled(std::string_view text);

// The word tests of the page test, on one word cut free of edge punctuation.
bool _has_embedded_junk(std::u32string_view s);
bool _has_mixed_script_run(std::u32string_view core);
bool _has_latin_upper_after_lower(std::u32string_view core);
// A digit run between two letters, one of them a small Latin or Cyrillic one.
bool _has_digit_break(std::u32string_view core);

// True when at least half of the first `max_pages` pages (0 = all) that have
// text, and at least two of them, look garbled. False when the text layer is
// not used or ORVANTA_NODOCGARBLED is set (read at every call). A page whose
// text cannot be read is left out of the vote (and noted).
bool _doc_layer_is_garbled(docbase::Doc& doc, bool use_text_layer, int max_pages = 0);

// The white-space class of the trust tests: Zs and the bidi classes WS, B, S.
bool _layer_is_space(char32_t c);
// The text without layer white space at both ends.
std::u32string _layer_strip(std::u32string_view text);

}  // namespace orvanta::pagemind
