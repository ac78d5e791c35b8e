// The sheet of a flowing page, taken from the page: a scan of a sheet of a
// common size is written on that sheet with its own margins; any other
// picture (a photo, a crop) on A4 with the usual margins; a photo of a sheet
// within its surround, of a common sheet's shape however near or far the
// phone stood, is measured as a scan of that sheet. Either way the page's
// text is scaled to the written text width, so that its lines, and with them
// the page, hold as much as on the scan.
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "bands/bands.hpp"
#include "lines/column_align.hpp"
#include "lines/elem_box.hpp"
#include "positioned/size_common.hpp"
#include "orvanta/layout/text.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {

namespace {

struct Sheet {
  double w, h;
};
constexpr Sheet A4{detail::A4_W_IN, detail::A4_H_IN};
constexpr Sheet LETTER{8.5, 11.0};

// How far a page may stray from a sheet's size and still be a scan of it.
constexpr double SHEET_SIZE_TOL = 0.12;
constexpr double MARGIN_MIN_IN = 0.3;
constexpr double SIDE_MARGIN_MAX_IN = 1.6;
constexpr double DEFAULT_SIDE_IN = 0.79;
constexpr double DEFAULT_TOP_IN = 0.79;
constexpr double DEFAULT_TOP_LAND_IN = 0.59;
// A picture's text may be written at most this much larger or smaller than
// the picture mapped onto the sheet: a narrow block of text is no reason to
// set it in large type.
constexpr double TEXT_SCALE_MIN = 0.8;
constexpr double TEXT_SCALE_MAX = 1.25;
// The share of the sheet's height between the margins that the page's
// content may take: a scan of the sheet, its lines straight and its boxes
// true, most of it; a photo less, its heights measured on a sheet seen
// leaning and bent, and its lines, read in pieces, written taller than
// they stand.
constexpr double HEIGHT_FILL = 0.95;
constexpr double PHOTO_HEIGHT_FILL = 0.9;
// How far a photographed sheet's outline may stray from the shape of the
// common sheet it is taken for.
constexpr double SHEET_SHAPE_TOL = 0.05;
// How far a corner of a photographed sheet's outline may stand from its
// box's corner, as a share of the box's width, for the box to be the sheet.
constexpr double SHEET_BOX_STRAY = 0.02;
// How much wider than the narrower steps between lines a step of the page's
// line pitch may be.
constexpr double PITCH_SPREAD = 1.25;

// Margins to the twentieth of an inch: the pages of one scanned document
// then share their sheet.
double quantised(double in) { return std::round(in * 20.0) / 20.0; }

// Where an element's box stands on the sheet the page is measured by: the
// page's own pixels, or a photographed sheet's seen at a slant.
using BoxAt = std::function<BoxI(const BoxI&)>;
BoxI as_seen(const BoxI& b) { return b; }

// The page's text block across: the left margin of its text lines, and the
// farthest right end reached by two long lines or by the page's widest line
// (a stray word or a page number in the margin is none); tables and form
// tables widen it. The boxes as `at` places them (see BoxAt).
bool text_block(const LayoutPage& page, double& left, double& right, const BoxAt& at = as_seen) {
  // The text lines' boxes where `at` puts them (copies that hold no more).
  std::deque<Paragraph> placed;
  std::vector<const Paragraph*> lines;
  for (const auto& p : detail::text_paragraphs(page)) {
    const BoxI b = at(BoxI{p->left, p->top, p->right, p->bottom});
    Paragraph& q = placed.emplace_back();
    q.left = b[0], q.top = b[1], q.right = b[2], q.bottom = b[3];
    lines.push_back(&q);
  }
  bool any = false;
  if (!lines.empty()) {
    left = _text_edges(lines).left;
    double widest = 0;
    std::vector<double> hs;
    for (const Paragraph* p : lines) {
      widest = std::max<double>(widest, p->right - p->left);
      hs.push_back(std::max(1, p->bottom - p->top));
    }
    std::sort(hs.begin(), hs.end());
    const double tol = std::max(0.6 * hs[hs.size() / 2], 20.0);
    right = left;
    for (const Paragraph* a : lines)
      if (a->right - a->left == widest) right = std::max<double>(right, a->right);
    for (const Paragraph* a : lines) {
      if (a->right - a->left < 0.5 * widest || a->right <= right) continue;
      for (const Paragraph* b : lines)
        if (b != a && b->right - b->left >= 0.5 * widest && std::abs(b->right - a->right) <= tol) {
          right = a->right;
          break;
        }
    }
    if (right <= left)
      for (const Paragraph* p : lines) right = std::max<double>(right, p->right);
    any = right > left;
  }
  for (const auto& e : page.elements) {
    const auto& k = kind_of(e);
    if (k != "table" && k != "form_table") continue;
    const BoxI b = at(_elem_box(e));
    if (b[2] <= b[0]) continue;
    left = any ? std::min<double>(left, b[0]) : b[0];
    right = any ? std::max<double>(right, b[2]) : b[2];
    any = true;
  }
  return any;
}

// Calls `f` with the box of every element of the page's content (blank
// lines are none), as `at` places it.
template <class F>
void each_content_box(const LayoutPage& page, F f, const BoxAt& at = as_seen) {
  for (const auto& e : page.elements) {
    if (auto p = element_as<Paragraph>(e); p && text::strip(p->text).empty()) continue;
    f(at(_elem_box(e)));
  }
}

// The page's content down the page: the top of its first element and the
// bottom of its last, as `at` places them.
bool content_rows(const LayoutPage& page, double& top, double& bottom, const BoxAt& at = as_seen) {
  bool any = false;
  each_content_box(page, [&](const BoxI& b) {
    if (b[3] <= b[1]) return;
    top = any ? std::min<double>(top, b[1]) : b[1];
    bottom = any ? std::max<double>(bottom, b[3]) : b[3];
    any = true;
  }, at);
  return any;
}

// The page's content across: the left and right edges of all its elements
// that are not blank lines, widening `left`..`right`.
void content_cols(const LayoutPage& page, double& left, double& right) {
  each_content_box(page, [&](const BoxI& b) {
    if (b[2] <= b[0]) return;
    left = std::min<double>(left, b[0]);
    right = std::max<double>(right, b[2]);
  });
}

// The page's line pitch: the common step between the middles of a text
// line and the next one below it in the same column. A page's paragraph
// spaces and blanks make steps of their own, as many as its paragraphs on a
// contract of short clauses: the steps counted are those within a quarter
// of the narrower ones. 0 with fewer than three steps.
double line_pitch(const LayoutPage& page) {
  std::vector<const Paragraph*> lines;
  for (const auto& p : detail::text_paragraphs(page)) lines.push_back(p.get());
  if (lines.size() < 4) return 0;
  std::sort(lines.begin(), lines.end(), [](const Paragraph* a, const Paragraph* b) { return a->top < b->top; });
  std::vector<double> hs;
  for (const Paragraph* p : lines) hs.push_back(std::max(1, p->bottom - p->top));
  std::sort(hs.begin(), hs.end());
  const double med_h = hs[hs.size() / 2];
  std::vector<double> steps;
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const double step = lines[j]->top - lines[i]->top;
      if (step > 2.5 * med_h) break;
      if (step < 0.7 * med_h || std::min(lines[i]->right, lines[j]->right) <= std::max(lines[i]->left, lines[j]->left))
        continue;
      steps.push_back((lines[j]->top + lines[j]->bottom - lines[i]->top - lines[i]->bottom) / 2.0);
      break;
    }
  if (steps.size() < 3) return 0;
  std::sort(steps.begin(), steps.end());
  const double narrow = steps[steps.size() / 4];
  std::erase_if(steps, [&](double s) { return s > PITCH_SPREAD * narrow; });
  return steps[steps.size() / 2];
}

// A photographed sheet's outline by its corners (LayoutPage::sheet_corners):
// the lengths of its sides, across (top and foot) and down (the two sides),
// and their means.
struct SlantedSheet {
  double top_w, foot_w, left_h, right_h;
  double w, h;
  // The narrowest and the widest shape the sides allow (width over height).
  double narrowest() const { return std::min(top_w, foot_w) / std::max(left_h, right_h); }
  double widest() const { return std::max(top_w, foot_w) / std::min(left_h, right_h); }
};

// Nothing for no corners, or corners that are no sheet's outline (a
// quadrilateral folded or turned over, as a damaged page file may hold).
std::optional<SlantedSheet> slanted_sheet(const QuadI& q) {
  if (q == QuadI{}) return std::nullopt;
  for (int i = 0; i < 4; ++i) {
    const auto &a = q[i], &b = q[(i + 1) % 4], &c = q[(i + 2) % 4];
    const double turn = double(b[0] - a[0]) * (c[1] - b[1]) - double(b[1] - a[1]) * (c[0] - b[0]);
    if (turn <= 0) return std::nullopt;  // clockwise on the page, y down
  }
  auto len = [&](int a, int b) { return std::hypot(double(q[a][0] - q[b][0]), double(q[a][1] - q[b][1])); };
  SlantedSheet s{len(0, 1), len(3, 2), len(0, 3), len(1, 2), 0, 0};
  s.w = (s.top_w + s.foot_w) / 2.0;
  s.h = (s.left_h + s.right_h) / 2.0;
  return s;
}

// The perspective that takes a sheet seen at a slant (its corners `q`) onto
// the sheet `sh` itself, in inches from its top-left corner.
cv::Matx33d sheet_mapping(const QuadI& q, const Sheet& sh) {
  const cv::Point2f from[] = {{float(q[0][0]), float(q[0][1])}, {float(q[1][0]), float(q[1][1])},
                              {float(q[2][0]), float(q[2][1])}, {float(q[3][0]), float(q[3][1])}};
  const cv::Point2f to[] = {{0.f, 0.f}, {float(sh.w), 0.f}, {float(sh.w), float(sh.h)}, {0.f, float(sh.h)}};
  return cv::getPerspectiveTransform(from, to);
}

cv::Point2d on_sheet(const cv::Matx33d& m, double x, double y) {
  const cv::Vec3d v = m * cv::Vec3d(x, y, 1.0);
  return {v[0] / v[2], v[1] / v[2]};
}

}  // namespace

PageSheet _page_sheet(const LayoutPage& page) {
  PageSheet s;
  s.landscape = _page_is_landscape(page);
  const int dpi = page.dpi > 0 ? page.dpi : PDF_RENDER_DPI;
  // The page is measured on the picture as a whole, or on the photographed
  // sheet within it when that is a sheet of a common size: a photo that
  // shows the table top around the sheet has its type smaller by as much.
  double ox = 0, oy = 0, pw = page.width_px, ph = page.height_px;
  // Whether a picture of w x h inches is a scan of the sheet, and how far
  // its size or its shape strays from the sheet's.
  auto oriented = [&](const Sheet& sh) { return s.landscape ? Sheet{sh.h, sh.w} : sh; };
  auto scan_of = [&](const Sheet& sh, double w, double h) {
    const Sheet o = oriented(sh);
    return std::abs(w - o.w) <= SHEET_SIZE_TOL * o.w && std::abs(h - o.h) <= SHEET_SIZE_TOL * o.h;
  };
  auto off = [&](const Sheet& sh, double w, double h) {
    const Sheet o = oriented(sh);
    return std::abs(w - o.w) + std::abs(h - o.h);
  };
  auto shape_off = [&](const Sheet& sh, double w, double h) {
    const Sheet o = oriented(sh);
    return std::abs((w / h) / (o.w / o.h) - 1.0);
  };
  std::optional<Sheet> photographed;
  // A sheet seen at a slant: where a point of the picture stands on it, in
  // inches from its top-left corner.
  std::optional<cv::Matx33d> onto_sheet;
  const BoxI& sb = page.sheet;
  if (sb[2] > sb[0] && sb[3] > sb[1] && page.width_px > 0 && page.height_px > 0) {
    const double sw = (sb[2] - sb[0]) / double(dpi), sh_in = (sb[3] - sb[1]) / double(dpi);
    // A photo's scale is its own (the phone stands at any distance from the
    // sheet): the sheet is told by its outline's shape, not by its size at
    // the picture's resolution.
    const Sheet sh = shape_off(LETTER, sw, sh_in) < shape_off(A4, sw, sh_in) ? LETTER : A4;
    const bool box_is_sheet = shape_off(sh, sw, sh_in) <= SHEET_SHAPE_TOL;
    auto take_box = [&] {
      photographed = sh;
      ox = sb[0];
      oy = sb[1];
      pw = sb[2] - sb[0];
      ph = sb[3] - sb[1];
    };
    // A box of a sheet's shape is the sheet only where its corners are the
    // outline's: a sheet seen at a slant may have a box of a sheet's shape
    // that cuts through its outline, and its lines, drifting with the
    // outline, would be measured against the box's edge.
    const QuadI& corners = page.sheet_corners;
    const auto seen = slanted_sheet(corners);
    double stray = 0;
    if (seen) {
      const QuadI box_corners{{{sb[0], sb[1]}, {sb[2], sb[1]}, {sb[2], sb[3]}, {sb[0], sb[3]}}};
      for (int i = 0; i < 4; ++i)
        stray = std::max(stray, std::hypot(double(corners[i][0] - box_corners[i][0]),
                                           double(corners[i][1] - box_corners[i][1])));
    }
    if (box_is_sheet && stray <= SHEET_BOX_STRAY * (sb[2] - sb[0])) {
      take_box();
    } else if (seen) {
      // A sheet seen at a slant: its outline's box need be of no sheet's
      // shape, its sides are. Each pair of opposite sides spans the lengths
      // the sheet may have; the sheet is a common one whose shape falls
      // within them.
      auto slant_off = [&](const Sheet& s0) {
        const double r = oriented(s0).w / oriented(s0).h;
        return std::max({0.0, seen->narrowest() / r - 1.0, r / seen->widest() - 1.0});
      };
      const Sheet q = slant_off(LETTER) < slant_off(A4) ? LETTER : A4;
      if (slant_off(q) <= SHEET_SHAPE_TOL) {
        photographed = q;
        onto_sheet = sheet_mapping(corners, oriented(q));
        pw = seen->w;
        ph = seen->h;
      } else if (box_is_sheet) {
        take_box();
      }
    }
  }
  const double page_w = page.width_px > 0 ? pw / double(dpi) : 0.0;
  const double page_h = page.height_px > 0 ? ph / double(dpi) : 0.0;
  // A scan of a sheet of a common size (A4, or Letter when nearer to it) is
  // written on that sheet; any other picture on A4. A photographed sheet is
  // told by its shape, and measured as a scan of it whatever its size.
  auto nearest = [&] {
    return scan_of(LETTER, page_w, page_h) &&
                   (!scan_of(A4, page_w, page_h) || off(LETTER, page_w, page_h) < off(A4, page_w, page_h))
               ? LETTER
               : A4;
  };
  const Sheet sheet = photographed.value_or(nearest());
  const bool scan_of_sheet = photographed || scan_of(sheet, page_w, page_h);
  s.width_in = s.landscape ? sheet.h : sheet.w;
  s.height_in = s.landscape ? sheet.w : sheet.h;
  s.page_w_px = page.width_px > 0 ? page.width_px : detail::UNKNOWN_PAGE_W;
  s.page_h_px = page.height_px > 0 ? page.height_px : detail::UNKNOWN_PAGE_H;
  s.left_in = s.right_in = DEFAULT_SIDE_IN;
  s.top_in = s.bottom_in = s.landscape ? DEFAULT_TOP_LAND_IN : DEFAULT_TOP_IN;
  double left = 0, right = 0;
  if (page_w <= 0 || !text_block(page, left, right)) return s;

  const double to_sheet = s.width_in / pw;  // inches per pixel, the page mapped onto the sheet
  if (onto_sheet) {
    // A sheet seen at a slant is measured as the scan of it: every box
    // where it stands on the sheet, in the page's pixels per inch.
    const BoxAt flat = [&](const BoxI& b) {
      double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
      // (a point far off the sheet, as near the horizon of a steep photo,
      // is held within a few sheets of it)
      const double reach = 4 * std::max(s.width_in, s.height_in);
      for (const auto& [x, y] : {std::pair{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}}) {
        cv::Point2d q = on_sheet(*onto_sheet, x, y);
        q.x = std::isfinite(q.x) ? std::clamp(q.x, -reach, reach) : reach;
        q.y = std::isfinite(q.y) ? std::clamp(q.y, -reach, reach) : reach;
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
      }
      return BoxI{static_cast<int>(std::lround(x0 * dpi)), static_cast<int>(std::lround(y0 * dpi)),
                  static_cast<int>(std::lround(x1 * dpi)), static_cast<int>(std::lround(y1 * dpi))};
    };
    double fl = 0, fr = 0, ft = 0, fb = 0, top = 0, bottom = 0;
    text_block(page, fl, fr, flat);
    s.left_in = std::clamp(quantised(fl / dpi), MARGIN_MIN_IN, SIDE_MARGIN_MAX_IN);
    s.right_in = std::clamp(quantised(s.width_in - fr / dpi), MARGIN_MIN_IN, SIDE_MARGIN_MAX_IN);
    if (content_rows(page, ft, fb, flat) && content_rows(page, top, bottom) && fb > ft && bottom > top) {
      s.top_in = std::clamp(quantised(ft / dpi), MARGIN_MIN_IN, s.top_in);
      s.bottom_in = std::clamp(quantised(s.height_in - fb / dpi), MARGIN_MIN_IN, s.bottom_in);
      // A slant shortens the sheet across and down by different shares; the
      // type is measured by its letters' height, so it is written at the
      // scale down the sheet, smaller only where the margins leave the text
      // less room than it takes.
      const double mid = (left + right) / 2.0;
      const double down =
          (on_sheet(*onto_sheet, mid, bottom).y - on_sheet(*onto_sheet, mid, top).y) / (bottom - top);
      s.text_scale = down * std::min(1.0, s.text_width_in() * dpi / std::max(1.0, fr - fl));
    } else {
      s.text_scale = std::min(to_sheet, s.text_width_in() / (right - left));
    }
  } else if (scan_of_sheet) {
    // The scan's own margins, as far as a printer takes them.
    s.left_in = std::clamp(quantised((left - ox) * to_sheet), MARGIN_MIN_IN, SIDE_MARGIN_MAX_IN);
    s.right_in = std::clamp(quantised((ox + pw - right) * to_sheet), MARGIN_MIN_IN, SIDE_MARGIN_MAX_IN);
    double top = 0, bottom = 0;
    if (content_rows(page, top, bottom) && page.height_px > 0) {
      const double down = s.height_in / ph;
      s.top_in = std::clamp(quantised((top - oy) * down), MARGIN_MIN_IN, s.top_in);
      s.bottom_in = std::clamp(quantised((oy + ph - bottom) * down), MARGIN_MIN_IN, s.bottom_in);
    }
    // The scan's text as printed, smaller only where the printer's margins
    // leave it less room than it takes.
    s.text_scale = std::min(to_sheet, s.text_width_in() / (right - left));
  } else {
    s.text_scale = std::clamp(s.text_width_in() / (right - left), TEXT_SCALE_MIN * to_sheet,
                              TEXT_SCALE_MAX * to_sheet);
    // The page's whole content fits across the sheet, and what stands left
    // of the text (a chart beside its legend) keeps its place: the text's
    // margin moves in as far.
    double cl = left, cr = right;
    content_cols(page, cl, cr);
    // (a twentieth of an inch spare for the margin's rounding)
    s.text_scale = std::min(s.text_scale, (s.width_in - 2 * MARGIN_MIN_IN - 0.05) / std::max(1.0, cr - cl));
    const double in = MARGIN_MIN_IN + (left - cl) * s.text_scale;
    if (in > DEFAULT_SIDE_IN) {
      s.left_in = std::ceil(in * 20.0) / 20.0;
      s.right_in = std::clamp(quantised(s.width_in - s.left_in - (right - left) * s.text_scale), MARGIN_MIN_IN,
                              DEFAULT_SIDE_IN);
    }
  }
  // Down the sheet the page's content must fit too: a page filled to its
  // edges gets the room between the margins, with some to spare for lines
  // a little taller written than printed.
  double top = 0, bottom = 0;
  if (content_rows(page, top, bottom) && bottom > top)
    s.text_scale = std::min(s.text_scale, (scan_of_sheet && !photographed ? HEIGHT_FILL : PHOTO_HEIGHT_FILL) *
                                              (s.height_in - s.top_in - s.bottom_in) / (bottom - top));
  s.text_left_px = left;
  s.content_top_px = top;
  // The lines keep their spacing to their type: written at a smaller size,
  // they stand as much closer together.
  s.line_pitch_px = line_pitch(page) * page.type_scale;
  s.type_scale = page.type_scale;
  if (const double pitch = s.line_pitch_pt(); pitch > 0)
    for (const auto& p : detail::text_paragraphs(page))
      s.lines_over_pt += std::max(0.0, PageSheet::LINE_HEIGHT_EM * p->font_pt - pitch);
  return s;
}

}  // namespace orvanta::pagemind
