#include "lines/row_fragments.hpp"

#include <algorithm>
#include <cmath>

#include "lines/stats.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {
double cy(const TextLine& l) { return (l.box[1] + l.box[3]) / 2.0; }
}  // namespace

std::vector<TextLine> _merge_row_fragments(const std::vector<TextLine>& lines, double x_gap_factor,
                                           std::optional<double> gutter) {
  if (lines.size() < 2) return lines;
  std::vector<TextLine> sorted = lines;
  std::stable_sort(sorted.begin(), sorted.end(), [](const TextLine& a, const TextLine& b) {
    if (cy(a) != cy(b)) return cy(a) < cy(b);
    return a.box[0] < b.box[0];
  });
  std::vector<bool> placed(sorted.size(), false);
  std::vector<std::vector<TextLine>> rows;
  std::vector<double> seed_h;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (placed[i]) continue;
    const double yc = cy(sorted[i]);
    const double h = std::max(1.0, double(sorted[i].box[3]) - sorted[i].box[1]);
    placed[i] = true;
    rows.push_back({sorted[i]});
    seed_h.push_back(h);
    for (size_t j = i + 1; j < sorted.size(); ++j) {
      if (!placed[j] && std::fabs(cy(sorted[j]) - yc) <= 0.5 * h) {
        placed[j] = true;
        rows.back().push_back(sorted[j]);
      }
    }
  }
  std::vector<TextLine> out;
  for (size_t r = 0; r < rows.size(); ++r) {
    auto& row = rows[r];
    std::stable_sort(row.begin(), row.end(),
                     [](const TextLine& a, const TextLine& b) { return a.box[0] < b.box[0]; });
    std::vector<double> hs;
    for (const auto& l : row) hs.push_back(double(l.box[3]) - l.box[1]);
    double rh = detail::median(hs);
    if (rh == 0) rh = seed_h[r];
    TextLine run = row[0];
    for (size_t k = 1; k < row.size(); ++k) {
      const auto& l = row[k];
      const bool crossing = gutter && run.box[2] <= *gutter && *gutter <= l.box[0];
      const double gap = double(l.box[0]) - run.box[2];
      if (gap <= x_gap_factor * rh && !crossing) {
        run.text = text::strip(run.text + " " + l.text);
        run.box = {std::min(run.box[0], l.box[0]), std::min(run.box[1], l.box[1]),
                   std::max(run.box[2], l.box[2]), std::max(run.box[3], l.box[3])};
      } else {
        out.push_back(run);
        run = l;
      }
    }
    out.push_back(run);
  }
  return out;
}

namespace {

// The white inside a word, of the line's height: a letter space, far short
// of a word space (a quarter of the type).
constexpr double WORD_CUT_GAP = 0.1;
// How much wider than the pieces' usual blank the gap between them may be:
// a stretched line's spaces differ by a few pixels.
constexpr double BLANK_TOL = 1.25;
// The widest gap, in the taller piece's heights, that a justified line's
// stretched spaces reach: a short line of a narrow column stretches its few
// blanks to two and a half letters' height and more.
constexpr double STRETCHED_GAP_MAX = 3.0;

// The blanks between neighbouring words whose centres lie in `box`.
void blanks_in(const BoxI& box, const std::vector<TessWord>& words, std::vector<double>& out) {
  std::vector<const TessWord*> in;
  for (const TessWord& w : words) {
    const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
    if (box[0] <= cx && cx <= box[2] && box[1] <= cy && cy <= box[3]) in.push_back(&w);
  }
  std::sort(in.begin(), in.end(), [](const TessWord* a, const TessWord* b) { return a->box[0] < b->box[0]; });
  for (size_t k = 1; k < in.size(); ++k) out.push_back(std::max(0, in[k]->box[0] - in[k - 1]->box[2]));
}

}  // namespace

std::vector<TessLine> _join_row_pieces(const std::vector<TessLine>& lines, double max_gap_factor,
                                       const std::vector<TessWord>& words) {
  std::vector<TessLine> out = lines;
  auto height = [](const TessLine& l) { return std::max(1.0, double(l.bbox[3]) - l.bbox[1]); };
  auto pieces_of_one_line = [&](const TessLine& a, const TessLine& b) {
    if (text::strip(a.text).empty() || text::strip(b.text).empty() || a.bbox[0] > b.bbox[0]) return false;
    const double ha = height(a), hb = height(b);
    const double overlap = std::min(a.bbox[3], b.bbox[3]) - std::max(a.bbox[1], b.bbox[1]);
    if (overlap < 0.6 * std::min(ha, hb)) return false;
    const double gap = double(b.bbox[0]) - a.bbox[2];
    if (gap < -0.2 * std::min(ha, hb)) return false;
    if (gap <= max_gap_factor * std::max(ha, hb)) return true;
    if (words.empty() || gap > STRETCHED_GAP_MAX * std::max(ha, hb)) return false;
    std::vector<double> blanks;
    blanks_in(a.bbox, words, blanks);
    blanks_in(b.bbox, words, blanks);
    return blanks.size() >= 2 && gap <= BLANK_TOL * detail::median(blanks);
  };
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < out.size() && !joined; ++i)
      for (size_t j = 0; j < out.size() && !joined; ++j) {
        if (i == j || !pieces_of_one_line(out[i], out[j])) continue;
        TessLine& a = out[i];
        const TessLine b = out[j];
        const double na = double(text::length(a.text)), nb = double(text::length(b.text));
        a.conf = (a.conf * na + b.conf * nb) / std::max(1.0, na + nb);
        if (a.type_h <= 0 || (b.type_h > 0 && nb > na)) a.type_h = b.type_h;
        if (nb > na) a.h = b.h;
        // A word cut in two where a leaning row parts ("Пет" | "рович,"):
        // the two pieces touch, the first ending in a letter and the second
        // going on in lower case.
        const double gap = double(b.bbox[0]) - a.bbox[2];
        const std::u32string ta = text::to_u32(text::strip(a.text)), tb = text::to_u32(text::strip(b.text));
        const bool one_word = gap >= 0 && gap <= WORD_CUT_GAP * std::min(height(a), height(b)) && !ta.empty() &&
                              !tb.empty() && text::is_letter(ta.back()) && text::is_letter(tb.front()) &&
                              text::is_lower(tb.front());
        a.text = one_word ? text::strip(a.text) + text::strip(b.text) : join_pieces(a.text, b.text);
        a.bbox = {std::min(a.bbox[0], b.bbox[0]), std::min(a.bbox[1], b.bbox[1]), std::max(a.bbox[2], b.bbox[2]),
                  std::max(a.bbox[3], b.bbox[3])};
        a.seq = std::min(a.seq, b.seq);
        out.erase(out.begin() + static_cast<long>(j));
        joined = true;
      }
  }
  return out;
}

std::string join_pieces(std::string_view left, std::string_view right) {
  const std::string a = text::strip(std::string(left)), b = text::strip(std::string(right));
  if (a.empty()) return b;
  if (b.empty()) return a;
  const bool tight = a.ends_with("«") || b.starts_with("»");
  return a + (tight ? "" : " ") + b;
}

}  // namespace orvanta::pagemind
