// Coloured round stamps cut out of the colour page as pictures, and the ring
// lettering that OCR read off them dropped.
#include "grids/page_image.hpp"
#include "orvanta/layout/text.hpp"
#include "pictures/pictures.hpp"

namespace orvanta::pagemind {

namespace {

bool in_square(const Paragraph& p, const StampCircle& c) {
  const double ex = (double(p.left) + p.right) / 2.0, ey = (double(p.top) + p.bottom) / 2.0;
  return c[0] - c[2] <= ex && ex <= c[0] + c[2] && c[1] - c[2] <= ey && ey <= c[1] + c[2];
}

// Ring lettering stands within the ring. A line whose middle lies over a
// stamp yet that reaches out of its square by more than this share of the
// radius is a line of the page that the stamp was set on or beside (a form's
// caption under a tinted circle), and stays.
constexpr double RING_TEXT_SLACK = 0.25;

bool ring_text(const Paragraph& p, const StampCircle& c) {
  const double reach = c[2] * (1.0 + RING_TEXT_SLACK);
  return in_square(p, c) && p.left >= c[0] - reach && p.right <= c[0] + reach && p.top >= c[1] - reach &&
         p.bottom <= c[1] + reach;
}

ParagraphPtr as_paragraph(const Element& e) {
  ParagraphPtr p = element_as<Paragraph>(e);
  return p && p->kind == "paragraph" ? p : nullptr;
}

}  // namespace

std::vector<Element> _apply_round_stamps(const std::vector<Element>& elements, const cv::Mat& color_image, int dpi) {
  const std::vector<StampCircle> stamps = _detect_round_stamps(color_image, dpi);
  if (stamps.empty()) return elements;

  // A circle over more than one real paragraph is text, not a stamp.
  auto _swallows_text = [&](const StampCircle& c) {
    int n = 0;
    for (const Element& e : elements) {
      const ParagraphPtr p = as_paragraph(e);
      if (!p || text::length(text::strip(p->text)) < 4) continue;
      if (in_square(*p, c) && ++n > detail::STAMP_MAX_SWALLOWED) return true;
    }
    return false;
  };
  std::vector<StampCircle> kept;
  for (const StampCircle& c : stamps)
    if (!_swallows_text(c)) kept.push_back(c);
  if (kept.empty()) return elements;

  std::vector<Element> keep;
  for (const Element& e : elements) {
    const ParagraphPtr p = as_paragraph(e);
    bool inside = false;
    if (p)
      for (const StampCircle& c : kept) inside = inside || ring_text(*p, c);
    if (!inside) keep.push_back(e);
  }
  const cv::Mat rgb = detail::to_rgb8(color_image);
  const int W = rgb.cols, H = rgb.rows;
  for (const auto& [sx, sy, sr] : kept) {
    const int x0 = std::max(0, sx - sr), y0 = std::max(0, sy - sr);
    const int x1 = std::min(W, sx + sr), y1 = std::min(H, sy + sr);
    if (x1 - x0 < 6 || y1 - y0 < 6) continue;
    auto pic = std::make_shared<Picture>();
    pic->image = rgb(cv::Range(y0, y1), cv::Range(x0, x1)).clone();
    pic->top = y0;
    pic->left = x0;
    pic->dpi = dpi;
    keep.push_back(pic);
  }
  return keep;
}

}  // namespace orvanta::pagemind
