/*
 * Cuts pictures out of a page from two sources: raster placements, taken one by one, and drawn
 * shapes, first joined into clusters. Both roads test size and position in points or scaled
 * pixels, cut the region to the page, render it through a callback, and drop results that are tiny
 * or fully transparent. The page itself is touched only by the two outer functions and that
 * callback, so the filters work on plain rectangles.
 */
#include "textlayer/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "orvanta/layout/helpers.hpp"

namespace orvanta::pagemind {

namespace {

// The part of r on the page, or nothing when r lies wholly outside it. A
// region past the page's edge renders cut to the page, so its picture must be
// placed where the cut part lies.
std::optional<PdfRect> on_page(const PdfRect& r, const PdfRect& page) {
  PdfRect c{std::max(r.x0, page.x0), std::max(r.y0, page.y0), std::min(r.x1, page.x1), std::min(r.y1, page.y1)};
  if (c.is_empty()) return std::nullopt;
  return c;
}

double alpha_max(const cv::Mat& img) {
  // An image without an alpha channel counts as opaque; a result of 0 means that nothing was
  // painted.
  if (img.channels() != 4) return 255.0;
  cv::Mat a;
  cv::extractChannel(img, a, 3);
  double mx = 0;
  cv::minMaxLoc(a, nullptr, &mx);
  return mx;
}

// Takes the region already cut to the page. The recorded dpi is the constant, so `scale` has to be
// PDF_RENDER_DPI / 72 to agree with the resolution the callers render at.
PicturePtr make_picture(cv::Mat img, const PdfRect& placed, double scale) {
  auto p = std::make_shared<Picture>();
  p->image = std::move(img);
  p->top = static_cast<int>(std::trunc(placed.y0 * scale));
  p->left = static_cast<int>(std::trunc(placed.x0 * scale));
  p->dpi = PDF_RENDER_DPI;
  return p;
}

detail::RegionRender page_render(docbase::Page& page) {
  // Holds the page by reference, so the callback must not outlive it.
  return [&page](const PdfRect& clip, double dpi) { return page.render_image(dpi, clip, true); };
}

}  // namespace

// Union-find over all pairs, so the cost grows with the square of the count. With gap 6, spans
// 0-10, 14-20 and 25-30 on one row form one cluster: the neighbours are 4 and 5 apart, though the
// outer two are 15 apart.
std::vector<std::pair<BoxF, int>> _cluster_rects(const std::vector<PdfRect>& rects, double gap) {
  const size_t n = rects.size();
  std::vector<size_t> parent(n);
  for (size_t i = 0; i < n; ++i) parent[i] = i;
  auto find = [&parent](size_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  for (size_t i = 0; i < n; ++i) {
    // Only one rectangle of the pair is widened, by the full gap; widening both would double the
    // reach.
    const double ax0 = rects[i].x0 - gap, ay0 = rects[i].y0 - gap;
    const double ax1 = rects[i].x1 + gap, ay1 = rects[i].y1 + gap;
    for (size_t j = i + 1; j < n; ++j) {
      const auto& b = rects[j];
      if (ax0 <= b.x1 && ax1 >= b.x0 && ay0 <= b.y1 && ay1 >= b.y0) {
        const size_t ri = find(i), rj = find(j);
        if (ri != rj) parent[ri] = rj;
      }
    }
  }
  // The union hangs the earlier root under the later one, so joining 0 and 5 makes 5 the root. The
  // map sorts by root, hence this separate list to keep the input order.
  std::vector<size_t> order;  // roots in order of their lowest member
  std::map<size_t, std::vector<size_t>> groups;
  for (size_t i = 0; i < n; ++i) {
    auto [it, fresh] = groups.try_emplace(find(i));
    if (fresh) order.push_back(it->first);
    it->second.push_back(i);
  }
  std::vector<std::pair<BoxF, int>> out;
  for (size_t root : order) {
    const auto& members = groups[root];
    BoxF box{rects[members[0]].x0, rects[members[0]].y0, rects[members[0]].x1, rects[members[0]].y1};
    for (size_t m : members) {
      box[0] = std::min(box[0], rects[m].x0);
      box[1] = std::min(box[1], rects[m].y0);
      box[2] = std::max(box[2], rects[m].x1);
      box[3] = std::max(box[3], rects[m].y1);
    }
    out.emplace_back(box, static_cast<int>(members.size()));
  }
  return out;
}

namespace detail {

std::vector<PicturePtr> images_from_rects(const std::vector<PdfRect>& placements, const PdfRect& page_rect,
                                          const std::vector<BoxF>& table_boxes_px, double scale,
                                          const std::optional<BoxF>& grid_bbox_px, const RegionRender& render) {
  // Rounded because 300 / 72 x 72 need not come out as exactly 300 in floating point.
  const double dpi = round_half_even(scale * 72);
  double page_area = page_rect.width() * page_rect.height();
  if (page_area == 0) page_area = 1.0;
  double grid_area = 0;
  if (grid_bbox_px) {
    const auto& g = *grid_bbox_px;
    grid_area = std::max(g[2] - g[0], 0.0) * std::max(g[3] - g[1], 0.0);
  }
  std::vector<PicturePtr> pics;
  for (const auto& r : placements) {
    if (r.is_empty() || r.is_infinite()) continue;
    // On a 595 x 842 page the limit is about 475,940 square points, so a 590 x 830 placement is
    // dropped as page-sized.
    if (r.width() * r.height() >= 0.95 * page_area) continue;
    if (r.width() < 5 || r.height() < 5) continue;
    const double cx = (r.x0 + r.x1) / 2 * scale, cy = (r.y0 + r.y1) / 2 * scale;
    if (_point_in_boxes(cx, cy, table_boxes_px)) continue;
    if (grid_area > 0) {
      const auto& g = *grid_bbox_px;
      const double rx0 = r.x0 * scale, ry0 = r.y0 * scale, rx1 = r.x1 * scale, ry1 = r.y1 * scale;
      const double ix0 = std::max(rx0, g[0]), iy0 = std::max(ry0, g[1]);
      const double ix1 = std::min(rx1, g[2]), iy1 = std::min(ry1, g[3]);
      const double inter = std::max(ix1 - ix0, 0.0) * std::max(iy1 - iy0, 0.0);
      const double rect_area = std::max((rx1 - rx0) * (ry1 - ry0), 1.0);
      // Both shares must be exceeded. In a 2000 x 2000 px grid, a 400 x 400 picture lies wholly
      // inside but fills only 0.04 of it and stays; a 1000 x 1000 one fills 0.25 and is dropped.
      if (inter / rect_area > 0.6 && inter / grid_area > 0.12) continue;
    }
    const auto placed = on_page(r, page_rect);
    if (!placed) continue;
    cv::Mat img;
    try {
      img = render(*placed, dpi);
    } catch (...) {
      continue;  // an image that does not render is left out
    }
    // The size test in points saw the uncut placement, so a sliver left by the cut is caught here.
    // An empty image also stops here, before its alpha is read.
    if (img.cols < 8 || img.rows < 8) continue;
    if (alpha_max(img) == 0) continue;
    pics.push_back(make_picture(std::move(img), *placed, scale));
  }
  return pics;
}

std::vector<PicturePtr> vector_pictures(const std::vector<PdfRect>& drawing_rects, const PdfRect& page_rect,
                                        const std::vector<BoxF>& table_boxes_px,
                                        const std::vector<PdfRect>& raster_rects, double scale,
                                        const RegionRender& render) {
  std::vector<PdfRect> rects;
  for (const auto& r : drawing_rects)
    if (!r.is_empty() && !r.is_infinite()) rects.push_back(r);
  // The cap is counted after empty and infinite shapes are gone, and bounds the pairwise
  // clustering; above it the page gives no vector pictures at all.
  if (rects.empty() || rects.size() > static_cast<size_t>(PIC_VECTOR_MAX_PATHS)) return {};
  double page_area = page_rect.width() * page_rect.height();
  if (page_area == 0) page_area = 1.0;
  const double dpi = round_half_even(scale * 72.0);
  std::vector<PicturePtr> pics;
  for (const auto& [box, n] : _cluster_rects(rects, PIC_VECTOR_GAP_PT)) {
    const double bx0 = box[0], by0 = box[1], bx1 = box[2], by1 = box[3];
    if (n < PIC_VECTOR_MIN_PATHS) continue;
    const double w = bx1 - bx0, h = by1 - by0;
    if (w < 12 || h < 12) continue;
    if (w * h >= 0.95 * page_area) continue;
    const double cx = (bx0 + bx1) / 2 * scale, cy = (by0 + by1) / 2 * scale;
    if (_point_in_boxes(cx, cy, table_boxes_px)) continue;
    // The same centre as cx, cy but unscaled, since raster placements are in points and table
    // boxes in pixels.
    const double px = (bx0 + bx1) / 2, py = (by0 + by1) / 2;
    const bool on_raster = std::any_of(raster_rects.begin(), raster_rects.end(), [&](const PdfRect& r) {
      return r.x0 <= px && px <= r.x1 && r.y0 <= py && py <= r.y1;
    });
    if (on_raster) continue;
    const auto placed = on_page(PdfRect{bx0, by0, bx1, by1}, page_rect);
    if (!placed) continue;
    cv::Mat img;
    try {
      img = render(*placed, dpi);
    } catch (...) {
      continue;  // a region that does not render is left out
    }
    if (img.cols < 8 || img.rows < 8) continue;
    if (alpha_max(img) == 0) continue;
    // A large cluster that renders almost solid is dropped. On a 595 x 842 page the test starts at
    // about 200,396 square points, so a 500 x 500 cluster is checked and goes if 90% of its pixels
    // have alpha above 16.
    if (w * h >= 0.4 * page_area && img.channels() == 4) {
      cv::Mat a;
      cv::extractChannel(img, a, 3);
      const double painted = static_cast<double>(cv::countNonZero(a > 16)) / static_cast<double>(a.total());
      if (painted >= 0.9) continue;
    }
    pics.push_back(make_picture(std::move(img), *placed, scale));
  }
  return pics;
}

}  // namespace detail

std::vector<PicturePtr> _images_from_textlayer(docbase::Page& page, const std::vector<BoxF>& table_boxes_px,
                                               double scale, const std::optional<BoxF>& grid_bbox_px) {
  // Only failed renderings are skipped inside; an error while listing the placements reaches the
  // caller.
  return detail::images_from_rects(page.get_image_rects(), page.rect(), table_boxes_px, scale, grid_bbox_px,
                                   page_render(page));
}

std::vector<PicturePtr> _vector_graphics_from_textlayer(docbase::Page& page, const std::vector<BoxF>& table_boxes_px,
                                                        const std::vector<PdfRect>& raster_rects, double scale) {
  std::vector<PdfRect> rects;
  for (const auto& d : page.get_drawings()) rects.push_back(d.rect);
  return detail::vector_pictures(rects, page.rect(), table_boxes_px, raster_rects, scale, page_render(page));
}

}  // namespace orvanta::pagemind
