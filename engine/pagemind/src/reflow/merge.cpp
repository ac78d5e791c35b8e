#include "reflow/merge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "orvanta/layout/text.hpp"
#include "positioned/size_common.hpp"
#include "reflow/line_tests.hpp"
#include "reflow/visual_lines.hpp"

namespace orvanta::pagemind {

namespace {

size_t trimmed_length(const Paragraph& p) { return text::length(detail::strip_white(p.text)); }

// The item (or line source) with the longest trimmed text; the first on a tie.
ParagraphPtr longest(const std::vector<ParagraphPtr>& candidates) {
  ParagraphPtr best;
  size_t best_len = 0;
  for (const auto& c : candidates) {
    const size_t len = trimmed_length(*c);
    if (!best || len > best_len) best = c, best_len = len;
  }
  return best;
}

double size_before_unify(const Paragraph& p) { return p.font_pt0 ? *p.font_pt0 : p.font_pt; }

}  // namespace

std::vector<ParagraphPtr> _flow_merge_paragraphs(const std::vector<ParagraphPtr>& paras,
                                                 int /*page_w*/) {
  const auto visual = _flow_visual_lines(paras);
  std::vector<FlowLine> lines;
  if (visual.size() >= 2) {
    for (const auto& v : visual) {
      FlowLine line;
      for (const auto& item : v.items)
        line.text = _flow_join_text(line.text, detail::strip_white(item->text));
      if (detail::strip_white(line.text).empty()) continue;
      line.items = v.items;
      line.left = v.items.front()->left;
      line.right = v.items.front()->right;
      line.top = v.items.front()->top;
      line.bottom = v.items.front()->bottom;
      for (const auto& item : v.items) {
        line.left = std::min(line.left, item->left);
        line.right = std::max(line.right, item->right);
        line.top = std::min(line.top, item->top);
        line.bottom = std::max(line.bottom, item->bottom);
      }
      line.src = longest(v.items);
      lines.push_back(std::move(line));
    }
  }
  if (lines.size() < 2) return paras;

  // Left margin: the most common 20-pixel bin of left edges (the lower bin on
  // a tie), and the smallest left edge inside it.
  std::map<long, int> bins;
  for (const auto& l : lines) ++bins[static_cast<long>(l.left / 20)];
  long best_bin = 0;
  int best_count = -1;
  for (const auto& [bin, count] : bins) {
    if (count > best_count) best_bin = bin, best_count = count;
  }
  int body_left = 0;
  bool have_left = false;
  for (const auto& l : lines) {
    if (static_cast<long>(l.left / 20) != best_bin) continue;
    if (!have_left || l.left < body_left) body_left = l.left, have_left = true;
  }
  std::vector<double> heights;
  for (const auto& l : lines) heights.push_back(std::max(l.bottom - l.top, 1));
  const double med_h = detail::median(heights);
  // Right margin: the largest right edge of the lines that start at the left
  // margin. A line set elsewhere (a running head or foot wider than the text,
  // a date at the right edge) would otherwise make every body line look short.
  const double margin_tol = std::max(0.6 * med_h, 20.0);
  int body_right = lines.front().right;
  bool have_right = false;
  for (const auto& l : lines) {
    if (std::abs(l.left - body_left) > margin_tol) continue;
    if (!have_right || l.right > body_right) body_right = l.right, have_right = true;
  }
  const double width = std::max(body_right - body_left, 1);
  std::vector<double> positive_steps;
  for (size_t k = 1; k < lines.size(); ++k) {
    const int step = lines[k].top - lines[k - 1].top;
    if (step > 0) positive_steps.push_back(step);
  }
  const double med_step = positive_steps.empty() ? 1.2 * med_h : detail::median(positive_steps);
  const double indent_tol = std::max(0.6 * med_h, 0.02 * width);
  const double short_tol = 0.1 * width;

  // Whether the first word of L (and a space) would have fitted into the room
  // P leaves before the right margin, at L's own average letter advance. Only
  // then did P end by choice: a ragged-right line stops short wherever its
  // next word did not fit, and that is no paragraph end.
  auto next_word_fits = [&](const FlowLine& p, const FlowLine& l) {
    // A line set in from the margin (a centred head) that stops short ends
    // its paragraph whatever follows.
    if (std::abs(p.left - body_left) > margin_tol) return true;
    const std::vector<std::string> words = text::split_ws(l.text);
    const size_t chars = text::length(l.text);
    if (words.empty() || chars == 0) return true;
    // No letter is wider than the line is high: a line of a few letters
    // stretched over a wide box (a fragment, a spaced-out heading) gives no
    // advance of its own.
    const double advance = std::min(std::max(l.right - l.left, 1) / static_cast<double>(chars), med_h);
    return advance * static_cast<double>(text::length(words.front()) + 1) <= body_right - p.right;
  };

  // The first line of the paragraph being built, when it opens a list item.
  const FlowLine* item = nullptr;
  auto cuts = [&](const FlowLine& p, const FlowLine& l) {
    if (_starts_new_item(l.text)) return true;
    // A list item's next line set under the item's text (a hanging indent)
    // continues the item; cut there, the list would lose its next items.
    const bool hanging = item && l.left > item->left && l.left <= item->left + detail::FLOW_HANG_MAX * med_h;
    if (l.left > body_left + indent_tol && !hanging) return true;
    if (p.right < body_right - short_tol && next_word_fits(p, l)) return true;
    if (l.top - p.top > 1.6 * med_step) return true;
    if (_is_toc_line(l.text) || _is_toc_line(p.text)) return true;
    if (std::fabs(size_before_unify(*l.src) - size_before_unify(*p.src)) > 0.6) return true;
    if (l.src->bold != p.src->bold) return true;
    return l.src->is_heading != p.src->is_heading;
  };

  std::vector<std::vector<const FlowLine*>> groups{{&lines.front()}};
  item = _starts_new_item(lines.front().text) ? &lines.front() : nullptr;
  for (size_t k = 1; k < lines.size(); ++k) {
    if (cuts(lines[k - 1], lines[k])) {
      groups.push_back({&lines[k]});
      item = _starts_new_item(lines[k].text) ? &lines[k] : nullptr;
    } else {
      groups.back().push_back(&lines[k]);
    }
  }

  std::vector<ParagraphPtr> out;
  out.reserve(groups.size());
  for (const auto& g : groups) {
    std::string joined;
    std::vector<ParagraphPtr> sources;
    for (const FlowLine* l : g) {
      joined = _flow_join_text(joined, l->text);
      sources.push_back(l->src);
    }
    const ParagraphPtr src = longest(sources);
    const bool multi = g.size() >= 2;
    auto para = std::make_shared<Paragraph>();
    para->text = std::move(joined);
    para->font_pt = src->font_pt;
    if (multi) {
      para->align = "justify";
    } else {
      para->align = (src->align == "center" || src->align == "right") ? src->align : "left";
    }
    para->top = g.front()->top;
    para->bottom = g.back()->bottom;
    para->left = g.front()->left;
    para->right = body_right;
    para->bold = src->bold;
    para->italic = src->italic;
    para->font_name = src->font_name;
    para->is_heading = src->is_heading;
    // The left indent is what every line of the paragraph shares: the
    // first line of a paragraph of several lines carries its first-line
    // indent on top of it, so its own mark does not count.
    para->indent_px = src->indent_px;
    if (multi) {
      para->indent_px = g[1]->items.front()->indent_px;
      for (size_t k = 1; k < g.size(); ++k)
        for (const auto& el : g[k]->items) para->indent_px = std::min(para->indent_px, el->indent_px);
    }
    para->first_indent_px = multi ? std::max(g.front()->left - body_left, 0) : 0;
    out.push_back(std::move(para));
  }
  return out;
}

}  // namespace orvanta::pagemind
