#include "lines/heavy_strokes.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "grids/line_morph.hpp"
#include "grids/page_image.hpp"
#include "tesseract/stats.hpp"
#include "orvanta/layout/components.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {
constexpr int UPSCALE = 3;

// One row of the walk down (or up) the columns: each column's run of ink
// so far grows by one on ink (to at most NONE) and ends on paper; `g`, the
// row's distances, takes the run, or the least of it and what the walk the
// other way gave (`nearer`). Four columns at a time where the processor
// allows it: a page's crops are wide, and the walk costs a step per pixel.
constexpr int NONE = 1 << 28;

void column_step(const uchar* m, int* run, int* g, int cols, bool nearer) {
  int x = 0;
#if CV_SIMD128
  const cv::v_int32x4 one = cv::v_setall_s32(1), none = cv::v_setall_s32(NONE), zero = cv::v_setzero_s32();
  for (; x + 4 <= cols; x += 4) {
    const cv::v_int32x4 ink = cv::v_reinterpret_as_s32(cv::v_load_expand_q(m + x)) != zero;
    const cv::v_int32x4 r = cv::v_min(cv::v_load(run + x) + one, none) & ink;
    cv::v_store(run + x, r);
    cv::v_store(g + x, nearer ? cv::v_min(cv::v_load(g + x), r) : r);
  }
#endif
  for (; x < cols; ++x) {
    run[x] = m[x] ? std::min(run[x] + 1, NONE) : 0;
    g[x] = nearer ? std::min(g[x], run[x]) : run[x];
  }
}

// The Euclidean distance from each set pixel of `mask` to its nearest unset
// pixel (nought on unset pixels), as the library's precise transform gives
// it. Each set pixel's distance is the least of dx² + (the distance to
// paper up or down the column dx across)², and no column farther across than
// the nearest paper found so far can bring it nearer: strokes of type are a
// few pixels wide, so each ink pixel looks at a few columns and paper costs
// nothing, where the library's transform weighs every pixel of the paper
// between and around the lines. Each distance, as a float, is added to
// `sum` in the order of the mask's rows and columns, as the library's mean
// adds them, and counted in `count`.
void add_ink_distances(const cv::Mat& mask, double& sum, size_t& count) {
  const int rows = mask.rows, cols = mask.cols;
  if (mask.empty()) return;
  // A mask without paper has no distances to tell; the library gives it
  // its own.
  if (cv::countNonZero(mask) == rows * cols) {
    cv::Mat own;
    cv::distanceTransform(mask, own, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    for (int y = 0; y < rows; ++y) {
      const float* d = own.ptr<float>(y);
      for (int x = 0; x < cols; ++x) sum += d[x];
    }
    count += own.total();
    return;
  }
  // Up and down each column, the distance to its nearest paper; NONE in a
  // column without paper, which brings no ink pixel nearer to any.
  cv::Mat column(mask.size(), CV_32S);
  std::vector<int> run(static_cast<size_t>(cols), NONE);
  for (int y = 0; y < rows; ++y) column_step(mask.ptr<uchar>(y), run.data(), column.ptr<int>(y), cols, false);
  std::fill(run.begin(), run.end(), NONE);
  for (int y = rows - 1; y >= 0; --y) column_step(mask.ptr<uchar>(y), run.data(), column.ptr<int>(y), cols, true);
  auto square = [](long v) { return v * v; };
  const long none = square(NONE);
  for (int y = 0; y < rows; ++y) {
    const int* g = column.ptr<int>(y);
    for (int x = 0; x < cols; ++x) {
#if CV_SIMD128
      // Paper, four columns at a time.
      while (x + 4 <= cols && cv::v_check_all(cv::v_load(g + x) == cv::v_setzero_s32())) x += 4;
      if (x == cols) break;
#endif
      if (g[x] == 0) continue;
      long best = g[x] < NONE ? square(g[x]) : none;
      for (int dx = 1; square(dx) < best && (x - dx >= 0 || x + dx < cols); ++dx) {
        if (x - dx >= 0 && g[x - dx] < NONE) best = std::min(best, square(dx) + square(g[x - dx]));
        if (x + dx < cols && g[x + dx] < NONE) best = std::min(best, square(dx) + square(g[x + dx]));
      }
      sum += std::sqrt(static_cast<float>(best));
      ++count;
    }
  }
}

}  // namespace

std::optional<double> _stroke_half_width(const cv::Mat& ink, const BoxI& box, int rule_px) {
  if (ink.empty() || ink.type() != CV_8UC1) return std::nullopt;
  const cv::Rect r = detail::box_inside(box, ink);
  if (r.width < 2 || r.height < 2) return std::nullopt;
  // A white frame round the crop: ink cut by the box's edge ends there. It
  // is drawn three times as large with smoothed edges: a stroke of body type
  // is a few pixels wide, and whole pixels weigh it too coarsely to tell bold.
  cv::Mat crop;
  cv::copyMakeBorder(ink(r), crop, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::resize(crop, crop, cv::Size(), UPSCALE, UPSCALE, cv::INTER_LINEAR);
  cv::threshold(crop, crop, 127, 255, cv::THRESH_BINARY);
  rule_px *= UPSCALE;
  if (rule_px > 1) {
    // Rules taken out: strokes at least rule_px long across or down.
    using detail::LineOp;
    crop.setTo(0, detail::line_morph(crop, true, {{LineOp::open, rule_px}}) |
                      detail::line_morph(crop, false, {{LineOp::open, rule_px}}));
  }
  if (cv::countNonZero(crop) == 0) return std::nullopt;
  // The crop's frame is paper, so every ink pixel has paper in its own row
  // and column and its distance is exact: the least of dx² + (its column's
  // distance to paper at dx)², looked for no farther out than the nearest
  // paper found so far. Strokes of type are a few pixels wide, so each ink
  // pixel looks at a few columns, and paper costs nothing; a transform of
  // the whole crop weighs every pixel of paper between and around the lines.
  // Each band of rows that holds ink, with the empty row on either side of
  // it, holds the paper nearest to every ink pixel in it: the band alone
  // gives them the distances the whole crop would, without the paper
  // between the lines of type; and within the band, the columns its ink
  // spans, with the paper column on either side, hold the paper nearest to
  // each of its ink pixels. Their mean is the library's mean over the ink,
  // added up in the same order.
  double sum = 0;
  size_t count = 0;
  for (const cv::Rect& band : mask_bands(crop)) {
    const int top = std::max(0, band.y - 1), bottom = std::min(crop.rows, band.y + band.height + 1);
    const int left = std::max(0, band.x - 1), right = std::min(crop.cols, band.x + band.width + 1);
    add_ink_distances(crop(cv::Range(top, bottom), cv::Range(left, right)), sum, count);
  }
  return sum * (1.0 / double(count)) / UPSCALE;
}

std::vector<InkSample> _table_ink_samples(const std::vector<Element>& elements, double body_pt, int dpi) {
  std::vector<InkSample> out;
  for (const Element& e : elements) {
    const auto t = element_as<Table>(e);
    if (!t || !t->col_edges || !t->row_edges) continue;
    const auto &xs = *t->col_edges, &ys = *t->row_edges;
    const double pt = t->font_pt.value_or(body_pt);
    if (pt <= 0) continue;
    // (inside the cell's rules: a rule no longer than the cell is tall is
    // no rule to the stroke measure)
    const int inset = std::max(3, static_cast<int>(HEAVY_CELL_INSET * pt * dpi / 72.0));
    for (size_t r = 0; r < t->rows.size() && r + 1 < ys.size(); ++r)
      for (size_t c = 0; c < t->rows[r].size() && c + 1 < xs.size(); ++c) {
        const BoxI box{static_cast<int>(xs[c]) + inset, static_cast<int>(ys[r]) + inset,
                       static_cast<int>(xs[c + 1]) - inset, static_cast<int>(ys[r + 1]) - inset};
        if (box[2] > box[0] && box[3] > box[1]) out.push_back({box, pt, t->rows[r][c]});
      }
  }
  return out;
}

void _mark_heavy_strokes(const std::vector<ParagraphPtr>& paras, const cv::Mat& ink, int dpi,
                         const std::vector<InkSample>& others) {
  if (ink.empty() || dpi <= 0) return;
  struct Weighed {
    Paragraph* p;
    double width, share;
  };
  auto weigh = [&](const BoxI& box, double font_pt, const std::string& text,
                   int min_letters = HEAVY_MIN_LETTERS) -> std::optional<Weighed> {
    if (font_pt <= 0 || text::count_letters(text) < static_cast<size_t>(min_letters)) return std::nullopt;
    const double size_px = font_pt * dpi / 72.0;
    const auto w = _stroke_half_width(ink, box, static_cast<int>(2 * size_px));
    if (!w) return std::nullopt;
    return Weighed{nullptr, *w, *w / size_px};
  };
  std::vector<Weighed> weighed;
  for (const ParagraphPtr& p : paras) {
    if (!p) continue;
    if (auto w = weigh({p->left, p->top, p->right, p->bottom}, p->font_pt, p->text)) {
      w->p = p.get();
      weighed.push_back(*w);
    }
  }
  std::vector<double> widths, shares;
  for (const Weighed& w : weighed) widths.push_back(w.width), shares.push_back(w.share);
  if (weighed.size() < static_cast<size_t>(HEAVY_OWN_PARAGRAPHS))
    for (const InkSample& o : others)
      if (const auto w = weigh(o.box, o.font_pt, o.text, HEAVY_CELL_LETTERS))
        widths.push_back(w->width), shares.push_back(w->share);
  if (widths.size() < static_cast<size_t>(HEAVY_MIN_PARAGRAPHS)) return;
  const double usual_width = median_of(widths), usual_share = median_of(shares);
  auto heavy = [&](double width, double size_px) {
    return width >= HEAVY_WIDTH_RATIO * usual_width && width / size_px >= HEAVY_SHARE_RATIO * usual_share;
  };
  for (const Weighed& w : weighed) {
    const double size_px = w.width / w.share;
    if (!heavy(w.width, size_px)) continue;
    // Bold through and through: a line whose first words are bold and whose
    // end is not stays as it is.
    const Paragraph& p = *w.p;
    const int rule_px = static_cast<int>(2 * size_px);
    bool all = true;
    for (int k = 0; k < HEAVY_PARTS && all; ++k) {
      const int x0 = p.left + (p.right - p.left) * k / HEAVY_PARTS, x1 = p.left + (p.right - p.left) * (k + 1) / HEAVY_PARTS;
      const auto part = _stroke_half_width(ink, {x0, p.top, x1, p.bottom}, rule_px);
      all = !part || heavy(*part, size_px);
    }
    if (all) w.p->bold = true;
  }
}

}  // namespace orvanta::pagemind
