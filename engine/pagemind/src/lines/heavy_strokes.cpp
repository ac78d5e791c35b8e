#include "lines/heavy_strokes.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "grids/line_morph.hpp"
#include "grids/page_image.hpp"
#include "tesseract/stats.hpp"
#include "orvanta/layout/components.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {
constexpr int UPSCALE = 3;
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
  // Each band of rows that holds ink, with the empty row on either side of
  // it, holds the paper nearest to every ink pixel in it: the transform of
  // the band alone gives them the distances the whole crop would (a column's
  // nearest paper, then a row's, each row on its own), without the paper
  // between the lines of type.
  // Across a band the same holds for a column of paper from its top to its
  // bottom: the ink on either side of it has paper no farther than that
  // column, so the band is taken apart at such columns, each piece with the
  // paper column on each side of it, and the gaps between letters and words
  // cost nothing.
  cv::Mat dist(crop.size(), CV_32F, cv::Scalar(0));
  cv::Mat inked;
  for (const cv::Rect& band : mask_bands(crop)) {
    const int top = std::max(0, band.y - 1), bottom = std::min(crop.rows, band.y + band.height + 1);
    cv::reduce(crop.rowRange(top, bottom), inked, 0, cv::REDUCE_MAX);
    const uchar* col = inked.ptr<uchar>();
    for (int x = band.x; x < band.x + band.width;) {
      if (!col[x]) {
        ++x;
        continue;
      }
      const int first = x;
      while (x < crop.cols && col[x]) ++x;
      const cv::Range across(std::max(0, first - 1), std::min(crop.cols, x + 1));
      cv::Mat piece = dist(cv::Range(top, bottom), across);
      cv::distanceTransform(crop(cv::Range(top, bottom), across), piece, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    }
  }
  // Over the ink only: the precise transform leaves some white pixels of a
  // wide crop at a distance above nought.
  return cv::mean(dist, crop)[0] / UPSCALE;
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
