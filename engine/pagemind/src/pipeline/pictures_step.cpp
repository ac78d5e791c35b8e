// Stage 4, pictures: empty leaves that look like graphics and the photo
// regions of the layout probe become pictures; the text read inside a photo
// region leaves the page with it.
#include "grids/grids.hpp"
#include "grids/page_image.hpp"
#include "orvanta/layout/helpers.hpp"
#include "lines/elem_box.hpp"
#include "pictures/pictures.hpp"
#include "pipeline/page_state.hpp"

namespace orvanta::pagemind::pipeline {

namespace {

// A region this much on the dark surround of the sheet is the surround.
constexpr double SURROUND_SHARE = 0.5;
// The grey of a table top under a photographed sheet varies by this much at
// most (its standard deviation), its shadow and the picture's noise included.
constexpr double SURROUND_FLAT = 20.0;

void blank(cv::Mat& m, double x1, double y1, double x2, double y2) {
  const int x1c = std::max(static_cast<int>(x1), 0), y1c = std::max(static_cast<int>(y1), 0);
  const int x2c = std::min(static_cast<int>(x2), m.cols), y2c = std::min(static_cast<int>(y2), m.rows);
  if (x2c > x1c && y2c > y1c) m(cv::Range(y1c, y2c), cv::Range(x1c, x2c)).setTo(0);
}

// Whether most of the box lies on the dark surround of a photographed sheet
// (the table top beside it) and that part is flat: that is no picture of the
// page, however much the sheet's edge along it looks like one. A dark photo
// printed to the edge of the page has its shapes and shades.
bool on_surround(const cv::Mat& surround, const cv::Mat& gray8, const BoxF& b) {
  const cv::Rect r = cv::Rect(cv::Point(int(b[0]), int(b[1])), cv::Point(int(b[2]), int(b[3]))) &
                     cv::Rect(0, 0, surround.cols, surround.rows);
  if (r.empty() || cv::countNonZero(surround(r)) < SURROUND_SHARE * double(r.area())) return false;
  cv::Scalar mean, spread;
  cv::meanStdDev(gray8(r), mean, spread, surround(r));
  return spread[0] <= SURROUND_FLAT;
}

// The probe runs only where the page may hold a picture.
std::vector<BoxI> graphics_probe(const cv::Mat& page) {
  return _page_may_hold_photo(page) ? _photo_probe(page) : std::vector<BoxI>{};
}

}  // namespace

void start_graphics_probe(PageState& s) {
  s.probe_fut = s.ex->submit([page = s.page_color] { return graphics_probe(page); });
}

void take_pictures(PageState& s) {
  const cv::Mat& pic_source = s.page_color;
  for (const auto& b : s.table_regions) blank(s.pic_mask, b[0], b[1], b[2], b[3]);
  for (const auto& p : s.text_paras) blank(s.pic_mask, p->left, p->top, p->right, p->bottom);

  // A figure drawn in lines is a picture as it stands; its thin strokes need
  // not pass the edge test of a photo or a logo.
  for (const BoxF& f : s.figures) {
    const cv::Rect r = cv::Rect(cv::Point(int(f[0]), int(f[1])), cv::Point(int(f[2]), int(f[3]))) &
                       cv::Rect(0, 0, pic_source.cols, pic_source.rows);
    blank(s.pic_mask, f[0], f[1], f[2], f[3]);
    if (r.empty()) continue;
    auto pic = std::make_shared<Picture>();
    pic->image = detail::to_rgb8(pic_source(r)).clone();
    pic->top = r.y;
    pic->left = r.x;
    pic->dpi = s.dpi;
    s.elements.emplace_back(pic);
  }

  const std::vector<TessWord>* photo_words = nullptr;
  if (s.hybrid_fill) photo_words = &*s.hybrid_fill;
  else if (s.tess_word_tuples) photo_words = &*s.tess_word_tuples;

  const cv::Mat& gray = s.raster.grey;
  const cv::Mat& surround = s.raster.surround;
  if (s.meta) {
    s.meta->sheet = bordered_grid::_sheet_outline(surround);
    if (s.meta->sheet) s.meta->sheet_corners = bordered_grid::_sheet_corners(gray, *s.meta->sheet);
  }
  for (const BoxF& leaf : s.empty_leaves) {
    if (on_surround(surround, gray, leaf)) continue;
    if (auto pic = _maybe_picture(pic_source, s.pic_mask, leaf, s.dpi, s.char_h, photo_words))
      s.elements.emplace_back(pic);
  }

  std::vector<BoxF> probe;
  for (const BoxI& b : s.probe_fut ? s.probe_fut->get() : graphics_probe(pic_source)) probe.push_back(to_boxf(b));
  static const std::vector<TessWord> no_words;
  const auto regions = _photo_regions(probe, pic_source.cols, pic_source.rows, to_boxf(s.table_regions),
                                      photo_words ? *photo_words : no_words);
  for (const BoxF& pb : regions) {
    if (on_surround(surround, gray, pb)) continue;
    bool taken = false;
    for (const Element& e : s.elements) {
      auto pic = element_as<Picture>(e);
      if (!pic) continue;
      const BoxF eb{double(pic->left), double(pic->top), double(pic->right()), double(pic->bottom())};
      if (_boxes_overlap_frac(pb, eb) >= 0.5 || _boxes_overlap_frac(eb, pb) >= 0.5) {
        taken = true;
        break;
      }
    }
    if (taken) continue;
    PicturePtr pic = _picture_from_region(pic_source, pb, s.dpi);
    if (!pic) pic = _maybe_picture(pic_source, s.pic_mask, pb, s.dpi, s.char_h, photo_words);
    if (!pic) continue;
    std::erase_if(s.elements, [&](const Element& el) {
      const std::string& kind = kind_of(el);
      if (kind != "paragraph" && kind != "table") return false;
      const BoxI b = _elem_box(el);
      const double cx = (b[0] + b[2]) / 2.0, cy = (b[1] + b[3]) / 2.0;
      return pb[0] <= cx && cx <= pb[2] && pb[1] <= cy && cy <= pb[3];
    });
    s.elements.emplace_back(pic);
  }
}

}  // namespace orvanta::pagemind::pipeline
