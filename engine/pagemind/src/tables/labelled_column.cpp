#include "tables/labelled_column.hpp"

#include <algorithm>
#include <cmath>

#include "lines/stats.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

double height(const FillItem& w) { return std::max(1.0, w.box[3] - w.box[1]); }

// The label of one row: the left edge of its words and their median height.
struct Label {
  double left = 0, h = 0;
};

enum class RowRead { none, label, spoilt };

// The label of the row between `top` and `bottom` of a box whose left rule
// stands at `rule`: `row` holds the row's words left of the box, `label` is
// set when the row has one. A row whose words run on into the label from
// farther left, or whose label's words are of a height the row could hold
// several lines of, spoils the box.
RowRead read_row(std::vector<const FillItem*> row, double top, double bottom, double rule, Label& label) {
  if (row.empty()) return RowRead::none;
  std::sort(row.begin(), row.end(), [](const FillItem* a, const FillItem* b) { return a->box[2] > b->box[2]; });
  std::vector<double> hs;
  for (const FillItem* w : row) hs.push_back(height(*w));
  const double h = detail::median(hs);
  if (rule - row.front()->box[2] > detail::LABEL_GAP_H * h) return RowRead::none;
  double left = row.front()->box[0];
  std::vector<double> own{height(*row.front())};
  for (size_t k = 1; k < row.size(); ++k) {
    const FillItem& w = *row[k];
    const double gap = left - w.box[2];
    if (gap > detail::WORD_GAP_H * h) {
      if (gap < detail::CLEAR_GAP_H * h) return RowRead::spoilt;
      break;
    }
    left = std::min(left, w.box[0]);
    own.push_back(height(w));
  }
  label.left = left;
  label.h = detail::median(own);
  if (bottom - top > detail::ROW_MAX_LINES * label.h) return RowRead::spoilt;
  return RowRead::label;
}

}  // namespace

std::optional<GridEdges> _labelled_column_grid(const GridEdges& box, const std::vector<FillItem>& words) {
  const auto& ys = box.row_edges;
  if (box.col_edges.size() != 2 || ys.size() < 3) return std::nullopt;
  const double rule = box.col_edges.front(), right = box.col_edges.back();
  const size_t nrow = ys.size() - 1;
  // Each row's words: left of the box (their middles; a word touching the
  // rule is a label's last), and whether it holds any inside.
  std::vector<std::vector<const FillItem*>> beside(nrow);
  std::vector<bool> inside(nrow, false);
  for (const FillItem& w : words) {
    if (text::strip(w.text).empty()) continue;
    const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
    const int r = _band(ys, cy);
    if (r < 0) continue;
    if (cx < rule && w.box[2] <= rule + height(w) / 2) beside[static_cast<size_t>(r)].push_back(&w);
    else if (cx >= rule && cx <= right) inside[static_cast<size_t>(r)] = true;
  }
  std::vector<std::optional<Label>> labels(nrow);
  size_t labelled = 0, with_words = 0;
  for (size_t r = 0; r < nrow; ++r) {
    Label l;
    const RowRead read = read_row(beside[r], ys[r], ys[r + 1], rule, l);
    if (read == RowRead::spoilt) return std::nullopt;
    if (read == RowRead::label) labels[r] = l, ++labelled;
    if (read == RowRead::label || inside[r]) ++with_words;
  }
  if (labelled < 2 || 2 * labelled < with_words) return std::nullopt;
  double left = rule;
  std::vector<double> hs;
  for (const auto& l : labels)
    if (l) left = std::min(left, l->left), hs.push_back(l->h);
  const double edge = left - detail::LABEL_ROOM_H * detail::median(hs);
  // The labels' column holds the labels alone: any other word reaching into
  // it on the box's rows runs on from text farther left.
  for (size_t r = 0; r < nrow; ++r)
    for (const FillItem* w : beside[r])
      if (w->box[2] > edge && (!labels[r] || w->box[0] < labels[r]->left)) return std::nullopt;
  GridEdges out;
  out.row_edges = ys;
  out.col_edges = {static_cast<int>(std::floor(edge)), box.col_edges.front(), box.col_edges.back()};
  return out;
}

}  // namespace orvanta::pagemind
