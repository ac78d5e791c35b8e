#include "reflow/merge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "lines/column_align.hpp"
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

// How many line pitches above and below a line the right margin near it is
// looked for.
constexpr double RIGHT_NEAR_PITCHES = 6.0;

// How far in from the stretch's right margin the margin near a line may
// drift, as a share of the text's width.
constexpr double MARGIN_DRIFT = 0.15;

// How far apart, in line pitches, the two ends of one row of a photographed
// page may stand: its lean, short of the next row.
constexpr double ROW_LEAN_PITCHES = 0.7;

// The most lines at the left margin a stretch may have and still show no
// right margin of its own.
constexpr int SHORT_BLOCK_LINES = 3;

// The largest difference in read size across which a line going on in lower
// case still continues its paragraph.
constexpr double CONTINUATION_SIZE_STEP = 1.5;

// A line centred or set to the right edge: it stands apart from the lines
// around it.
bool set_off(const Paragraph& p) { return p.align == "center" || p.align == "right"; }

bool starts_lower_case(const std::string& t) {
  const std::u32string u = text::to_u32(detail::strip_white(t));
  return !u.empty() && text::is_letter(u[0]) && text::is_lower(u[0]);
}

// The number or letter that opens a clause ("1.1.", "IV.", "б)"), its
// length in letters; nothing for a bullet or dash, or a line opening no item.
std::optional<size_t> clause_number(const std::string& t) {
  const std::string s = detail::lstrip_flow(t);
  if (!_starts_new_item(s)) return std::nullopt;
  const std::u32string u = text::to_u32(s);
  size_t n = 0;
  while (n < u.size() && !text::is_space(u[n])) ++n;
  const std::string first = text::to_utf8(u.substr(0, n));
  if (!_is_item_marker(first) || !(text::is_letter(u[0]) || text::is_digit(u[0]))) return std::nullopt;
  return n;
}

// The clause's text after its number parted from it by a tab.
std::string tab_after_number(const std::string& t, size_t number_len) {
  const std::u32string u = text::to_u32(detail::lstrip_flow(t));
  return text::to_utf8(u.substr(0, number_len)) + "\t" + detail::lstrip_flow(text::to_utf8(u.substr(number_len)));
}

// A bullet read as another sign, then a word with a capital.
bool opens_misread_item(const std::string& t) {
  const auto rest = _after_misread_bullet(t);
  if (!rest) return false;
  const std::u32string u = text::to_u32(*rest);
  return !u.empty() && text::is_upper(u[0]);
}

// A new paragraph in the type of `src`, the line it is made from (or the
// longest of them): its size, weight, slant, face and heading mark.
ParagraphPtr typed_like(const Paragraph& src) {
  auto para = std::make_shared<Paragraph>();
  para->font_pt = src.font_pt;
  para->bold = src.bold;
  para->italic = src.italic;
  para->font_name = src.font_name;
  para->is_heading = src.is_heading;
  return para;
}

}  // namespace

std::vector<ParagraphPtr> _flow_merge_paragraphs(const std::vector<ParagraphPtr>& paras,
                                                 int /*page_w*/, const std::vector<Element>& page_elements,
                                                 bool keep_lines) {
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
      line.row_y = v.row_y;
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

  // Left margin: the edge most lines start at (see _common_left_edge). Counted
  // in 20-pixel bins, a photo's drifting margin falls into two bins, each
  // outnumbered by a block of short lines set in (an addressee at the right).
  std::vector<LineSpan> spans;
  for (const auto& l : lines)
    spans.push_back({double(l.left), double(l.right), double(std::max(l.bottom - l.top, 1)), double(l.top)});
  // A block written where it stands starts at its leftmost line: that is
  // where its lines are written and its tab stops are measured from.
  const int body_left = keep_lines ? std::min_element(lines.begin(), lines.end(), [](const FlowLine& a, const FlowLine& b) {
                                       return a.left < b.left;
                                     })->left
                                   : static_cast<int>(_common_left_edge(spans));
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
  // How far short of the right edge a line of a justified paragraph may end:
  // the scan's own unevenness, about a letter.
  const double justify_tol = std::max(0.5 * med_h, 0.01 * width);
  // A stretch of a few short lines (the parties above an invoice's table)
  // shows no right margin of its own: its longest line need not reach the
  // column's edge, and a shorter one would look as if it ran on to it. There
  // a table or grid of the same column (its left edge at the text's) that
  // reaches farther right gives the edge a short line is judged against.
  // Lines ending together at the right (justified type) or more lines than
  // a short block (a ragged margin shows) are a margin of their own,
  // whatever stands under or beside them.
  int column_right = -1;
  {
    int at_margin = 0, flush = 0;
    for (const auto& l : lines) {
      if (std::abs(l.left - body_left) > margin_tol) continue;
      ++at_margin;
      if (l.right >= body_right - justify_tol) ++flush;
    }
    if (flush < 2 && at_margin <= SHORT_BLOCK_LINES)
      for (const auto& el : page_elements)
        if (const auto box = grid_box(el);
            box && std::abs((*box)[0] - body_left) <= margin_tol && (*box)[2] > body_right)
          column_right = std::max(column_right, (*box)[2]);
  }
  std::vector<double> positive_steps;
  for (size_t k = 1; k < lines.size(); ++k) {
    const int step = lines[k].top - lines[k - 1].top;
    if (step > 0) positive_steps.push_back(step);
  }
  const double med_step = positive_steps.empty() ? 1.2 * med_h : detail::median(positive_steps);
  // The right margin near a line: the farthest right end of the lines
  // starting at the left margin (or a first-line or list indent in) within a
  // few pitches above and below. A photographed page is no rectangle: its
  // right margin drifts by a word or more from top to bottom. A row of two
  // ends (a date and a signature) is no line of the text: its right end may
  // stand beyond the text's.
  auto right_near = [&](const FlowLine& at) {
    double r = -1;
    for (const auto& l : lines)
      if (!l.tabbed && std::abs(l.top - at.top) <= RIGHT_NEAR_PITCHES * med_step && l.left >= body_left - margin_tol &&
          l.left <= body_left + detail::FLOW_HANG_MAX * med_h)
        r = std::max<double>(r, l.right);
    // (A drift is a word or two: a block of short lines near it, a table
    // of contents or a list of one-word items, does not bring the edge in
    // to its own longest line.)
    return r < 0 ? double(body_right) : std::max(r, body_right - MARGIN_DRIFT * width);
  };
  // The edge a line stopping short is judged against: the column's where a
  // table of it gives one.
  auto edge_near = [&](const FlowLine& at) { return std::max<double>(right_near(at), column_right); };
  const double indent_tol = std::max(0.6 * med_h, 0.02 * width);
  const double short_tol = 0.1 * width;

  // Whether the first word of L (and a space) would have fitted into the room
  // P leaves before the right margin, at L's own average letter advance. Only
  // then did P end by choice: a ragged-right line stops short wherever its
  // next word did not fit, and that is no paragraph end.
  auto next_word_fits = [&](const FlowLine& p, const FlowLine& l) {
    // A centred or right-aligned line, or one set in from the margin farther
    // than any first-line indent or list marker, that stops short ends its
    // paragraph whatever follows.
    if (set_off(*p.src) || p.left - body_left > detail::FLOW_HANG_MAX * med_h) return true;
    const std::vector<std::string> words = text::split_ws(l.text);
    const size_t chars = text::length(l.text);
    if (words.empty() || chars == 0) return true;
    // No letter is wider than the line is high: a line of a few letters
    // stretched over a wide box (a fragment, a spaced-out heading) gives no
    // advance of its own.
    const double advance = std::min(std::max(l.right - l.left, 1) / static_cast<double>(chars), med_h);
    return advance * static_cast<double>(text::length(words.front()) + 1) <= edge_near(p) - p.right;
  };

  // The left margin near a line: where the lines at the margin nearest above
  // and below it put it at its height. A photographed sheet's margin drifts down
  // the page by a letter or more; measured from the stretch's one margin, a
  // clause low on a slanted sheet, flush with its next line, came out set in
  // by a tenth of an inch.
  auto margin_near = [&](const FlowLine& at) {
    const FlowLine *above = nullptr, *below = nullptr;
    for (const auto& l : lines) {
      if (&l == &at || std::abs(l.left - body_left) > indent_tol) continue;
      if (l.top < at.top && (!above || l.top > above->top)) above = &l;
      if (l.top > at.top && (!below || l.top < below->top)) below = &l;
    }
    if (!above && !below) return body_left;
    if (!above || !below) return (above ? above : below)->left;
    const double t = double(at.top - above->top) / double(below->top - above->top);
    return static_cast<int>(std::lround(above->left + t * (below->left - above->left)));
  };

  // A row of two short pieces, the first at the left margin and the second
  // ending at the right edge (a place and a date), is one line: the two
  // ends of it, a tab between them. On a photo the row may lean, its ends
  // standing up to most of a pitch apart. Any other two pieces alone on
  // their row (two labelled fields, a label and the value a form sets
  // across from it, the halves of a signature row) are one line too, the
  // second after a tab where it stands: written one under the other, a
  // form's rows would take twice their height and run its sheet onto a
  // second page. A long value going on in the lines under it stays their
  // paragraph, its label a line of its own.
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    // Three pieces or more alone on one visual row (a form's label, its
    // value and its number; the parts of a signature row) are one line
    // too, each after a tab, the second where it stands: written one under
    // the other, a form's rows would take several times their height.
    size_t m = k + 1;
    while (m < lines.size() && lines[m].row_y == lines[k].row_y) ++m;
    if (m - k >= 3) {
      // (from the margin near its row: a row of pieces set in at the right
      // has no room for all of them on one line)
      bool apart = std::abs(lines[k].left - body_left) <= indent_tol ||
                   std::abs(lines[k].left - margin_near(lines[k])) <= indent_tol;
      for (size_t j = k; j + 1 < m; ++j) apart = apart && lines[j].right < lines[j + 1].left;
      const FlowLine& last = lines[m - 1];
      const bool last_goes_on = !keep_lines && last.right >= right_near(last) - justify_tol &&
                                std::any_of(lines.begin(), lines.end(), [&](const FlowLine& l) {
                                  return l.row_y != last.row_y && l.top > last.top &&
                                         l.top - last.top <= 1.6 * med_step && std::abs(l.left - last.left) <= indent_tol;
                                });
      if (apart && !last_goes_on) {
        FlowLine joined = lines[k];
        joined.tab_px = lines[k + 1].left - body_left;
        for (size_t j = k + 1; j < m; ++j) {
          // (a piece after the first stop goes to the next default stop,
          // which may stand right after the text before it: a space first)
          joined.text += (j == k + 1 ? "\t" : " \t") + lines[j].text;
          joined.items.insert(joined.items.end(), lines[j].items.begin(), lines[j].items.end());
          joined.right = std::max(joined.right, lines[j].right);
          joined.top = std::min(joined.top, lines[j].top);
          joined.bottom = std::max(joined.bottom, lines[j].bottom);
        }
        joined.src = longest(joined.items);
        joined.tabbed = true;
        lines[k] = std::move(joined);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k) + 1, lines.begin() + static_cast<std::ptrdiff_t>(m));
      }
      continue;
    }
    const bool flipped = lines[k + 1].left < lines[k].left;
    const FlowLine& a = lines[flipped ? k + 1 : k];
    const FlowLine& b = lines[flipped ? k : k + 1];
    const bool one_row = b.row_y == a.row_y || std::abs(b.top - a.top) <= ROW_LEAN_PITCHES * med_step;
    const bool alone = one_row && (k == 0 || lines[k - 1].row_y != lines[k].row_y) &&
                       (k + 2 >= lines.size() || lines[k + 2].row_y != lines[k + 1].row_y);
    if (!alone || a.right >= b.left) continue;
    // (the first at the margin near its row: a photo's margin drifts)
    const bool ends = (std::abs(a.left - body_left) <= indent_tol || std::abs(a.left - margin_near(a)) <= indent_tol) &&
                      (b.right >= right_near(b) - justify_tol || b.src->align == "right") &&
                      a.right - a.left <= width / 2 && b.right - b.left <= width / 2;
    // (a value running on to the right edge and going on in the line under
    // it is a paragraph of its own, its label beside it)
    const bool fields = a.items.size() == 1 && b.items.size() == 1 && _labelled_field(a.text) &&
                        _labelled_field(b.text);
    const bool goes_on_under = !keep_lines && b.right >= right_near(b) - justify_tol &&
                               std::any_of(lines.begin(), lines.end(), [&](const FlowLine& l) {
                                 return l.row_y != b.row_y && l.top > b.top && l.top - b.top <= 1.6 * med_step &&
                                        std::abs(l.left - b.left) <= indent_tol;
                               });
    // (a row's other pieces only where they share its visual row: the
    // lean a photo gives a place and a date would bring a title over a date
    // onto its row)
    if (!ends && !fields && (goes_on_under || b.row_y != a.row_y)) continue;
    FlowLine joined = a;
    if (!ends) joined.tab_px = b.left - body_left;
    joined.text += "\t" + b.text;
    joined.items.insert(joined.items.end(), b.items.begin(), b.items.end());
    joined.right = b.right;
    joined.top = std::min(a.top, b.top);
    joined.bottom = std::max(a.bottom, b.bottom);
    joined.src = longest(joined.items);
    joined.tabbed = true;
    lines[k] = std::move(joined);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k) + 1);
  }

  // Lines kept as they stand: each visual line one paragraph, a line read
  // as one piece the very record it was.
  if (keep_lines) {
    std::vector<ParagraphPtr> out;
    for (const auto& l : lines) {
      if (l.items.size() == 1) {
        out.push_back(l.items.front());
        continue;
      }
      auto para = typed_like(*l.src);
      para->text = l.text;
      para->top = l.top;
      para->bottom = l.bottom;
      para->left = l.left;
      para->right = l.right;
      para->tab_px = l.tab_px;
      para->indent_px = l.items.front()->indent_px;
      out.push_back(std::move(para));
    }
    return out;
  }

  // The first line of the paragraph being built, and whether it opens a
  // list item.
  const FlowLine* first = nullptr;
  const FlowLine* item = nullptr;
  auto cuts = [&](const FlowLine& p, const FlowLine& l) {
    if (_starts_new_item(l.text) || p.tabbed || l.tabbed) return true;
    // In a list, a line opening with a bullet read as another sign ("¢",
    // "®") and a capital is the next item, though the item above ran on to
    // the right edge.
    if ((item || _after_misread_bullet(first->text)) && opens_misread_item(l.text)) return true;
    // Lines set to the right edge from far in (a form's approval block at
    // the top right, an addressee's lines) stand as printed, each its own.
    // A justified line set in (after a drop cap, beside a caption) is read
    // as set to the right too: next to a line that is not, it goes on with
    // the paragraph where the lower line carries on in lower case.
    const bool p_right = p.src->align == "right", l_right = l.src->align == "right";
    if ((p_right && l_right) || ((p_right || l_right) && !starts_lower_case(l.text))) return true;
    const bool short_end = p.right < edge_near(p) - short_tol && next_word_fits(p, l);
    // Under the text of the paragraph's first line (a list item's hanging
    // indent, its marker read or not) or at the left edge of the line above.
    const bool under_first = l.left > first->left && l.left <= first->left + detail::FLOW_HANG_MAX * med_h;
    const bool in_line = std::abs(l.left - body_left) <= indent_tol || std::abs(l.left - p.left) <= indent_tol;
    // A line going on with the sentence of the line above (in lower case),
    // from the same left edge or under the paragraph's text, after a line
    // that ran on to the right: the paragraph goes on, whatever its indent,
    // and though its size was read up to a point and a half apart (a line
    // without capitals or descenders is read smaller).
    const bool goes_on =
        !short_end && !set_off(*p.src) && starts_lower_case(l.text) && (in_line || under_first);
    // A list item's next line set under the item's text (a hanging indent)
    // continues the item; cut there, the list would lose its next items.
    const bool hanging = item && under_first;
    if (l.left > body_left + indent_tol && !hanging && !goes_on) return true;
    if (short_end) return true;
    if (l.top - p.top > 1.6 * med_step) return true;
    if (_is_toc_line(l.text) || _is_toc_line(p.text)) return true;
    const double size_step = std::fabs(size_before_unify(*l.src) - size_before_unify(*p.src));
    if (size_step > (goes_on ? CONTINUATION_SIZE_STEP : 0.6)) return true;
    if (l.src->bold != p.src->bold) return true;
    return l.src->is_heading != p.src->is_heading;
  };

  std::vector<std::vector<const FlowLine*>> groups{{&lines.front()}};
  first = &lines.front();
  item = _starts_new_item(lines.front().text) ? &lines.front() : nullptr;
  for (size_t k = 1; k < lines.size(); ++k) {
    if (cuts(lines[k - 1], lines[k])) {
      groups.push_back({&lines[k]});
      first = &lines[k];
      item = _starts_new_item(lines[k].text) ? &lines[k] : nullptr;
    } else {
      groups.back().push_back(&lines[k]);
    }
  }

  // Whether a line that goes on in its paragraph reaches the right edge.
  auto reaches_edge = [&](const FlowLine* l) { return l->right >= right_near(*l) - justify_tol; };
  // Ragged-right text: a third or more of the lines that go on in their
  // paragraphs (two at least) stop short of the edge. There a paragraph of
  // two lines whose first one happens to end at the edge is no proof of
  // justified type.
  int going_on = 0, short_of_edge = 0;
  for (const auto& g : groups)
    for (size_t k = 0; k + 1 < g.size(); ++k) {
      ++going_on;
      short_of_edge += reaches_edge(g[k]) ? 0 : 1;
    }
  const bool ragged_text = short_of_edge >= 2 && 3 * short_of_edge >= going_on;

  // A numbered clause whose next lines hang under its text has its text
  // after a tab, where they stand: the number is followed by a tab to the
  // hanging indent, as typed. Where a line's letters, at its own advance,
  // leave the number and a space no room before that indent, it is a space.
  auto number_fits = [&](const FlowLine& l, size_t number_len, int hang) {
    const size_t chars = std::max<size_t>(text::length(l.text), 1);
    const double advance = std::min(std::max(l.right - l.left, 1) / static_cast<double>(chars), med_h);
    return advance * static_cast<double>(number_len + 1) < hang;
  };
  auto hangs = [&](int hang) { return hang > indent_tol && hang <= detail::FLOW_HANG_MAX * med_h; };
  // The hanging indents of the stretch's clauses of several lines, by
  // where their numbers stand: a clause of one line among them keeps its
  // text where theirs stands.
  // How far a paragraph's lines after its first (two or more lines) stand
  // in from the first's left, the least of them.
  auto group_hang = [](const std::vector<const FlowLine*>& g) {
    int hang = g[1]->left - g.front()->left;
    for (size_t k = 2; k < g.size(); ++k) hang = std::min(hang, g[k]->left - g.front()->left);
    return hang;
  };
  std::vector<std::pair<int, int>> clause_hangs;  // (number's left, hang)
  for (const auto& g : groups) {
    if (g.size() < 2 || set_off(*g.front()->src) || !clause_number(g.front()->text)) continue;
    if (const int hang = group_hang(g); hangs(hang)) clause_hangs.emplace_back(g.front()->left, hang);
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
    auto para = typed_like(*src);
    para->text = std::move(joined);
    if (multi) {
      // Justified only when every line but the last reaches the right edge;
      // lines of a ragged-right paragraph stop short by up to a word. Lines
      // all centred (a title over two lines) stay centred.
      const bool centred = std::all_of(g.begin(), g.end(), [](const FlowLine* l) { return l->src->align == "center"; });
      const bool flush = std::all_of(g.begin(), g.end() - 1, reaches_edge) && !(ragged_text && g.size() == 2);
      para->align = centred ? "center" : flush ? "justify" : "left";
    } else {
      para->align = set_off(*src) && !g.front()->tabbed ? src->align : "left";
    }
    para->top = g.front()->top;
    para->bottom = g.back()->bottom;
    para->left = g.front()->left;
    para->right = body_right;
    para->tab_px = g.front()->tab_px;
    // The left indent is what every line of the paragraph shares: the
    // first line of a paragraph of several lines carries its first-line
    // indent on top of it, so its own mark does not count.
    para->indent_px = src->indent_px;
    if (multi) {
      para->indent_px = g[1]->items.front()->indent_px;
      for (size_t k = 1; k < g.size(); ++k)
        for (const auto& el : g[k]->items) para->indent_px = std::min(para->indent_px, el->indent_px);
    }
    // An item whose next lines hang under the text of its first (a
    // numbered clause) keeps that hanging indent: its first line starts at
    // the marker, the others under the text. (Lines hanging under a marker
    // that was not read stand with it: no marker, no hanging line.)
    const int first_in = std::max(g.front()->left - margin_near(*g.front()), 0);
    int hang = 0;
    const auto number = clause_number(g.front()->text);
    if (multi && (_starts_new_item(g.front()->text) || _after_misread_bullet(g.front()->text))) {
      hang = group_hang(g);
    } else if (!multi && number && !set_off(*src)) {
      for (const auto& [left, h] : clause_hangs)
        if (std::abs(left - g.front()->left) <= indent_tol && number_fits(*g.front(), *number, h)) {
          hang = h;
          break;
        }
    }
    if (para->align != "center" && hangs(hang)) {
      // (the marker where the line's own indent or the run's margin has it)
      para->indent_px = std::max(first_in, g.front()->items.front()->indent_px) + hang;
      para->first_indent_px = -hang;
      if (number && number_fits(*g.front(), *number, hang)) para->text = tab_after_number(para->text, *number);
      out.push_back(std::move(para));
      continue;
    }
    // Any other first line is set in beyond the left indent by its own
    // indent; one a little left of the next lines stands with them.
    if (multi && first_in < para->indent_px) para->indent_px = g.front()->items.front()->indent_px;
    // A list item of one line stands at its marker, as one of several
    // lines does: the items of one list keep one indent. A numbered head set
    // in the middle is no item.
    const bool lone_item =
        !multi && !set_off(*src) && (_starts_new_item(src->text) || _after_misread_bullet(src->text));
    para->first_indent_px = multi || lone_item ? std::max(first_in - para->indent_px, 0) : 0;
    // A line of its own set in far from the margin beside it, its element
    // carrying no indent (lines of a page of tables or columns are measured
    // for alignment only), keeps where it stands: a block set in at the
    // middle (an address under a logo, an addressee) was written at the
    // margin.
    if (!multi && !lone_item && para->align == "left" && para->indent_px == 0 &&
        first_in > detail::FLOW_SET_IN * width)
      para->indent_px = std::min(first_in, static_cast<int>(0.5 * width));
    out.push_back(std::move(para));
  }
  // A line of its own set at the right edge that starts where the set-in
  // line next to it does is a line of that block (its longest): written at
  // the edge, it alone would leave the block.
  const double block_tol = std::max(0.5 * med_h, 10.0);
  auto in_block = [&](const Paragraph& p, const Paragraph& q) {
    const int gap = std::max(q.top - p.bottom, p.top - q.bottom);
    return q.align == "left" && q.indent_px > 0 && q.first_indent_px == 0 && gap < med_h &&
           std::abs(q.left - p.left) <= block_tol;
  };
  for (size_t i = 0; i < out.size(); ++i) {
    Paragraph& p = *out[i];
    if (p.align != "right" || p.text.find('\t') != std::string::npos) continue;
    const Paragraph* q = i > 0 && in_block(p, *out[i - 1]) ? out[i - 1].get()
                         : i + 1 < out.size() && in_block(p, *out[i + 1]) ? out[i + 1].get()
                                                                          : nullptr;
    if (!q) continue;
    p.align = "left";
    p.indent_px = q->indent_px + (p.left - q->left);
  }
  return out;
}

}  // namespace orvanta::pagemind
