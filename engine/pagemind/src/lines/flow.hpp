// A plain one-column page as flow paragraphs: one per visual line, with
// alignment, left indent, size from the line height and list numbers tidied.
#pragma once

#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

std::vector<ParagraphPtr> _simple_flow_paragraphs(const std::vector<TessLine>& tess_lines, int page_w,
                                                  int dpi);

// "1) Text" -> "1. Text", "1 2. Text" -> "12. Text": one or two leading digits,
// a mark of ".", "," or ")" and white space become the digits, "." and a blank.
std::string rewrite_list_number(const std::string& text);

}  // namespace orvanta::pagemind
