// Small pieces shared by the band and flow page emitters.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "orvanta/docx/docx.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/records.hpp"
#include "orvanta/layout/text.hpp"
#include "reflow/merge.hpp"

namespace orvanta::pagemind::detail {

// The middle value; the mean of the two middle values for an even count.
inline double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The elements of one flowing stretch with each run of consecutive paragraphs
// (recognised lines) merged into real paragraphs; every other element keeps
// its place and ends the run before it. With `blank_ends_run`, a paragraph
// without text also ends a run and is kept as it is. ORVANTA_NOFLOWPARA
// leaves the stretch unmerged. `page_elements` (the whole page's) tell the
// merge where the text column's right edge lies. With `keep_lines` each
// visual line stays a paragraph of its own, only the pieces of one row
// joined (_flow_merge_paragraphs).
inline std::vector<Element> merge_paragraph_runs(const std::vector<Element>& els, int page_w,
                                                 bool blank_ends_run, const std::vector<Element>& page_elements,
                                                 bool keep_lines = false) {
  if (switch_set("ORVANTA_NOFLOWPARA")) return els;
  std::vector<Element> flow;
  std::vector<ParagraphPtr> run;
  auto close = [&]() {
    if (run.empty()) return;
    for (auto& p : _flow_merge_paragraphs(run, page_w, page_elements, keep_lines)) flow.push_back(p);
    run.clear();
  };
  for (const auto& el : els) {
    auto p = kind_of(el) == "paragraph" ? element_as<Paragraph>(el) : nullptr;
    if (p && !(blank_ends_run && text::strip(p->text).empty())) {
      run.push_back(p);
    } else {
      close();
      flow.push_back(el);
    }
  }
  close();
  return flow;
}

// The indent of the list styles: the text at LIST_LEFT_TW, the marker that
// much further left (a hanging indent).
inline constexpr long LIST_LEFT_TW = 360;
inline constexpr long LIST_HANG_TW = 360;

// A flowing paragraph: no space before or after, single spacing, and the
// left and first-line indents of its record; a negative first-line indent
// is a hanging one (a numbered clause's next lines under its text), never
// reaching left of the text's edge. A list paragraph keeps its style's
// hanging indent, moved right as a whole to where its marker stands. A line
// whose two ends a tab parts (a place and a date) has a right tab stop at
// the right edge of the `text_width_in` wide text; a row of two fields a
// left one where its second field stands (`tab_px`).
inline void flow_paragraph_format(docx::Paragraph p, const Paragraph& el, double dpi, double text_width_in = 0) {
  p.set_spacing(0.0, 0.0);
  p.set_line_spacing(1.0);
  const double d = std::max(1.0, dpi);
  if (text_width_in > 0 && el.text.find('\t') != std::string::npos) {
    auto tab = docx::property(p.pPr(), "w:tabs").append_child("w:tab");
    tab.append_attribute("w:val") = el.tab_px > 0 ? "left" : "right";
    const double at_in = el.tab_px > 0 ? std::min(el.tab_px / d, text_width_in) : text_width_in;
    tab.append_attribute("w:pos") = std::to_string(docx::in_to_twips(at_in)).c_str();
  }
  if (el.style == "List Bullet" || el.style == "List Dash" || el.style == "List Em Dash" ||
      el.style == "List Number") {
    const int shift = std::max(0, std::max(0, el.indent_px) + el.first_indent_px);
    if (shift <= 0) return;
    auto ind = docx::property(p.pPr(), "w:ind");
    for (const char* a : {"w:left", "w:hanging", "w:firstLine"}) ind.remove_attribute(a);
    ind.append_attribute("w:left") = std::to_string(LIST_LEFT_TW + docx::in_to_twips(shift / d)).c_str();
    ind.append_attribute("w:hanging") = std::to_string(LIST_HANG_TW).c_str();
    return;
  }
  const int left = std::max(0, el.indent_px);
  if (left <= 0 && el.first_indent_px <= 0) return;
  auto ind = docx::property(p.pPr(), "w:ind");
  if (left > 0) {
    ind.remove_attribute("w:left");
    ind.append_attribute("w:left") = std::to_string(docx::in_to_twips(left / d)).c_str();
  }
  if (el.first_indent_px > 0) {
    ind.remove_attribute("w:firstLine");
    ind.append_attribute("w:firstLine") = std::to_string(docx::in_to_twips(el.first_indent_px / d)).c_str();
  } else if (el.first_indent_px < 0) {
    ind.remove_attribute("w:hanging");
    ind.append_attribute("w:hanging") = std::to_string(docx::in_to_twips(std::min(-el.first_indent_px, left) / d)).c_str();
  }
}

// The page's own line spacing on a flowing paragraph: its lines at least the
// page's pitch apart (a larger type takes the room it needs).
inline void page_line_pitch(docx::Paragraph p, double pitch_pt) {
  if (pitch_pt <= 0) return;
  auto sp = docx::property(p.pPr(), "w:spacing");
  sp.remove_attribute("w:line");
  sp.remove_attribute("w:lineRule");
  sp.append_attribute("w:line") = std::to_string(std::lround(pitch_pt * 20.0)).c_str();
  sp.append_attribute("w:lineRule") = "atLeast";
}

// A blank paragraph standing for a room of the page: exactly `pt` high,
// whatever its empty line's type would take.
inline void blank_room(docx::Paragraph p, double pt) {
  p.set_spacing(0.0, 0.0);
  auto sp = docx::property(p.pPr(), "w:spacing");
  sp.remove_attribute("w:line");
  sp.remove_attribute("w:lineRule");
  sp.append_attribute("w:line") = std::to_string(std::max(20L, std::lround(pt * 20.0))).c_str();
  sp.append_attribute("w:lineRule") = "exact";
}

}  // namespace orvanta::pagemind::detail
