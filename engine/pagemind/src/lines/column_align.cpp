#include "lines/column_align.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "lines/column_order.hpp"
#include "lines/stats.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "reflow/merge.hpp"

namespace orvanta::pagemind {

namespace {

constexpr size_t MIN_COLUMN_LINES = 3;

// The least lines, and the least share of the lines at the most common edge
// (one in MARGIN_SHARE), that start at an edge left of it for that edge to
// be the margin the others are set in from.
constexpr int MARGIN_MIN_LINES = 2;
constexpr int MARGIN_SHARE = 3;

// A wide line set centred in its column (a title of large type nearly as
// wide as the text under it) stands in by only a few per cent on each side,
// far under the inset that tells a centred line in general. Such a line is
// centred when it stands alone (no line of the text within a line's height
// above or below it), is set in on both sides by at least a quarter of its
// height (a full-width line is not), and its two insets differ by at most
// this share of its own width; a line starting at the text's edge, or
// indented by a paragraph's first-line indent and ending anywhere else, is not.
constexpr double LONE_MIN_INSET_OF_HEIGHT = 0.25;
constexpr double LONE_INSET_TOL_OF_WIDTH = 0.02;

bool lone_line(const Paragraph& p, const std::vector<ParagraphPtr>& lines) {
  const int h = std::max(1, p.bottom - p.top);
  return std::none_of(lines.begin(), lines.end(), [&](const ParagraphPtr& q) {
    if (q.get() == &p || std::min(p.right, q->right) <= std::max(p.left, q->left)) return false;
    const int gap = std::max(q->top - p.bottom, p.top - q->bottom);
    return gap < h;
  });
}

bool centred_alone(const Paragraph& p, const TextEdges& e, const std::vector<ParagraphPtr>& lines) {
  const double w = p.right - p.left, h = std::max(1, p.bottom - p.top);
  const double lm = p.left - e.left, rm = e.right - p.right;
  if (w <= 0 || std::min(lm, rm) < LONE_MIN_INSET_OF_HEIGHT * h) return false;
  return std::abs(lm - rm) <= LONE_INSET_TOL_OF_WIDTH * w && lone_line(p, lines);
}

bool overlap_across(const BoxF& a, const BoxF& b) {
  const double ov = std::min(a[2], b[2]) - std::max(a[0], b[0]);
  return ov > 0.5 * std::min(a[2] - a[0], b[2] - b[0]);
}

// The edges a line standing over ruled tables is set against: the table
// under it, or the row of tables side by side under it when the line spans
// more than one (a page's title over two tables). Judged against the text
// lines alone, a title over tables that reach further than any line reads as
// set off to one side. The line is over the tables when they are the first
// ruled tables below it, it lies within their extent, and every line between
// lies within it too (the tables' own titles); else nothing.
std::optional<TextEdges> edges_over_tables(const Paragraph& p, const std::vector<Element>& elements,
                                           const std::vector<ParagraphPtr>& lines) {
  std::vector<BoxI> below;
  for (const Element& e : elements)
    if (auto t = element_as<Table>(e); t && kind_of(e) == "table" && !t->borderless && t->bbox &&
                                       (*t->bbox)[1] >= p.bottom && (*t->bbox)[2] > (*t->bbox)[0])
      below.push_back(*t->bbox);
  if (below.empty()) return std::nullopt;
  const BoxI first = *std::min_element(below.begin(), below.end(), [](const BoxI& a, const BoxI& b) { return a[1] < b[1]; });
  std::vector<BoxI> row;
  double left = first[0], right = first[2];
  for (const BoxI& b : below)
    if (b[1] < first[3]) row.push_back(b), left = std::min<double>(left, b[0]), right = std::max<double>(right, b[2]);
  const double tol = 0.02 * (right - left);
  auto inside = [&](const Paragraph& q, double l, double r) { return q.left >= l - tol && q.right <= r + tol; };
  if (!inside(p, left, right)) return std::nullopt;
  for (const auto& q : lines)
    if (q->top >= p.bottom && q->bottom <= first[1] && !inside(*q, left, right)) return std::nullopt;
  for (const BoxI& b : row)
    if (inside(p, b[0], b[2])) return TextEdges{double(b[0]), double(b[2])};
  return TextEdges{left, right};
}

}  // namespace

TextEdges _text_edges(const std::vector<LineSpan>& lines) {
  TextEdges e;
  if (lines.empty()) return e;
  std::vector<double> hs;
  for (const auto& l : lines) hs.push_back(std::max(1.0, l.height));
  const double tol = std::max(0.6 * detail::median(hs), 20.0);
  // The margin is where the long lines start: the leftmost edge at which at
  // least two of them start (a stray long line further left is none).
  double widest = 0;
  for (const auto& l : lines) widest = std::max(widest, l.right - l.left);
  auto is_long = [&](const LineSpan& l) { return l.right - l.left >= 0.5 * widest; };
  bool found = false;
  for (const auto& a : lines) {
    if (!is_long(a) || (found && a.left >= e.left)) continue;
    for (const auto& b : lines)
      if (&b != &a && is_long(b) && std::abs(b.left - a.left) <= tol) {
        e.left = a.left, found = true;
        break;
      }
  }
  // No two long lines share an edge: the edge most lines start at.
  if (!found) e.left = _common_left_edge(lines);
  double margin_right = e.left;
  for (const auto& l : lines)
    if (std::abs(l.left - e.left) <= tol) margin_right = std::max(margin_right, l.right);
  e.right = margin_right;
  for (const auto& l : lines)
    if (l.left >= e.left - tol && l.left <= e.left + 0.25 * (margin_right - e.left)) e.right = std::max(e.right, l.right);
  return e;
}

double _common_left_edge(const std::vector<LineSpan>& lines) {
  if (lines.empty()) return 0;
  std::vector<double> hs;
  for (const auto& l : lines) hs.push_back(std::max(1.0, l.height));
  const double tol = std::max(0.6 * detail::median(hs), 20.0);
  // Of two edges equally many lines start at, one a first-line indent or a
  // list's marker apart, the nearer the left is the margin: paragraphs'
  // lines after their first start there, their first lines set in from it
  // (and longer, as the lines before a paragraph's end are). Farther apart,
  // the wider lines together are the text.
  const double reach = detail::FLOW_HANG_MAX * detail::median(hs);
  int best_n = -1;
  double best_w = -1, anchor = lines.front().left;
  for (const auto& a : lines) {
    int n = 0;
    double w = 0;
    for (const auto& b : lines)
      if (std::abs(b.left - a.left) <= tol) ++n, w += std::max(0.0, b.right - b.left);
    const bool tie_left = n == best_n && std::abs(a.left - anchor) > tol && std::abs(a.left - anchor) <= reach;
    if (n > best_n || (tie_left ? a.left < anchor : n == best_n && w > best_w)) best_n = n, best_w = w, anchor = a.left;
  }
  // The lines set in from the margin may outnumber those at it: a list's
  // items and their next lines under their text, paragraphs' first lines.
  // An edge a first-line indent or a list's marker left of the most lines'
  // one, where a share of them start too, is the margin those lines are set
  // in from; the set-in edge taken for it, a list set in came out at the
  // margin and a place at the margin, its date at the right, was no row of
  // the text (on a photo the two edges' counts come within a line or two).
  // The set-in lines stand between lines at that edge, above and below
  // them; a margin drifting over a photographed sheet by more than the
  // tolerance has its upper lines left of its lower ones, never beside them.
  auto at = [&](const LineSpan& l, double edge) { return std::abs(l.left - edge) <= tol; };
  auto set_in_between = [&](const LineSpan& a) {
    int set_in = 0, between = 0;
    for (const auto& b : lines) {
      if (!at(b, anchor) || b.left - a.left <= tol) continue;
      ++set_in;
      bool above = false, below = false;
      for (const auto& m : lines)
        if (at(m, a.left)) above = above || m.top < b.top, below = below || m.top > b.top;
      between += above && below ? 1 : 0;
    }
    return set_in > 0 && 2 * between >= set_in;
  };
  const LineSpan* margin = nullptr;
  for (const auto& a : lines) {
    if (a.left >= anchor - tol || anchor - a.left > reach || (margin && a.left >= margin->left)) continue;
    int n = 0;
    for (const auto& b : lines)
      if (at(b, a.left)) ++n;
    if (n >= MARGIN_MIN_LINES && n * MARGIN_SHARE >= best_n && set_in_between(a)) margin = &a;
  }
  if (margin) anchor = margin->left;
  double left = anchor;
  for (const auto& l : lines)
    if (std::abs(l.left - anchor) <= tol) left = std::min(left, l.left);
  return left;
}

TextEdges _text_edges(const std::vector<const Paragraph*>& lines) {
  std::vector<LineSpan> spans;
  for (const Paragraph* p : lines)
    spans.push_back({double(p->left), double(p->right), double(std::max(1, p->bottom - p->top))});
  return _text_edges(spans);
}

void _align_in_columns(const std::vector<Element>& elements, const std::vector<BoxF>& leaves) {
  std::vector<ParagraphPtr> lines;
  std::vector<Element> text_els;
  for (const Element& e : elements)
    if (auto p = element_as<Paragraph>(e); p && kind_of(e) == "paragraph" && !text::strip(p->text).empty()) {
      lines.push_back(p);
      text_els.push_back(e);
    }
  if (lines.size() < MIN_COLUMN_LINES) return;
  const LeafColumns lc = _leaf_columns(text_els, leaves);
  // The columns' extents across: column leaves that stand over one another
  // make one column.
  std::vector<BoxF> ranges;
  for (size_t l = 0; l < leaves.size(); ++l) {
    if (!lc.is_column[l]) continue;
    BoxF r = leaves[l];
    for (bool grown = true; grown;) {
      grown = false;
      for (auto it = ranges.begin(); it != ranges.end(); ++it)
        if (overlap_across(*it, r)) {
          r = {std::min(r[0], (*it)[0]), 0, std::max(r[2], (*it)[2]), 0};
          ranges.erase(it);
          grown = true;
          break;
        }
    }
    ranges.push_back(r);
  }
  // Each column's lines: those lying across within its extent (heads and
  // short lines of the column included).
  // A line of a block that reaches out past the column (a form's header
  // block beside and above it) is that block's, however short.
  auto within = [&](const Paragraph& p, const BoxF& r) {
    const double tol = 0.02 * (r[2] - r[0]);
    if (!(p.left >= r[0] - tol && p.right <= r[2] + tol)) return false;
    const double cx = (p.left + p.right) / 2.0, cy = (p.top + p.bottom) / 2.0;
    return std::none_of(leaves.begin(), leaves.end(), [&](const BoxF& l) {
      return l[0] <= cx && cx <= l[2] && l[1] <= cy && cy <= l[3] && (l[0] < r[0] - tol || l[2] > r[2] + tol);
    });
  };
  std::vector<TextEdges> columns;
  std::vector<int> column_of(lines.size(), -1);
  for (const BoxF& r : ranges) {
    std::vector<const Paragraph*> in;
    std::vector<size_t> idx;
    for (size_t i = 0; i < lines.size(); ++i)
      if (column_of[i] < 0 && within(*lines[i], r)) in.push_back(lines[i].get()), idx.push_back(i);
    if (in.size() < MIN_COLUMN_LINES) continue;
    for (size_t i : idx) column_of[i] = static_cast<int>(columns.size());
    columns.push_back(_text_edges(in));
  }
  const size_t text_columns = columns.size();
  // Lines beside a picture (the text a picture is set into) stand against
  // the edges of the text beside it, not of the page's text under it.
  for (const Element& e : elements) {
    auto pic = element_as<Picture>(e);
    if (!pic || kind_of(e) != "picture") continue;
    for (const bool right_of : {true, false}) {
      std::vector<const Paragraph*> in;
      std::vector<size_t> idx;
      for (size_t i = 0; i < lines.size(); ++i) {
        const Paragraph& p = *lines[i];
        const int slack = std::max(1, p.bottom - p.top);
        const bool level = p.top < pic->bottom() && p.bottom > pic->top;
        const bool side = right_of ? p.left >= pic->right() - slack : p.right <= pic->left + slack;
        if (column_of[i] < 0 && level && side) in.push_back(&p), idx.push_back(i);
      }
      if (in.size() < MIN_COLUMN_LINES) continue;
      for (size_t i : idx) column_of[i] = static_cast<int>(columns.size());
      columns.push_back(_text_edges(in));
    }
  }
  TextEdges page;
  if (text_columns == 0) {
    std::vector<const Paragraph*> all;
    for (const auto& p : lines) all.push_back(p.get());
    page = _text_edges(all);
  } else {
    page = columns.front();
    for (size_t c = 0; c < text_columns; ++c)
      page.left = std::min(page.left, columns[c].left), page.right = std::max(page.right, columns[c].right);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    Paragraph& p = *lines[i];
    const auto over = column_of[i] >= 0 ? std::nullopt : edges_over_tables(p, elements, lines);
    const TextEdges& e = column_of[i] >= 0 ? columns[static_cast<size_t>(column_of[i])] : over ? *over : page;
    p.align = _detect_align(p.left - e.left, p.right - e.left, std::max(1.0, e.right - e.left));
    if (p.align == "left" && centred_alone(p, e, lines)) p.align = "center";
  }
}

}  // namespace orvanta::pagemind
