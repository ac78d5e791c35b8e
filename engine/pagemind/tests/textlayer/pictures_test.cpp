// Rectangle clustering and the picture filters for raster placements and
// vector clusters, with a stand-in page renderer that records its calls.
#include <gtest/gtest.h>

#include <cmath>

#include "textlayer/pictures.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;

namespace {

const double SCALE = 300 / 72.0;
const PdfRect A4{0, 0, 595, 842};

// Renders a fully painted RGBA box of the clip's size at dpi, and counts calls.
struct FakeRender {
  int calls = 0;
  int alpha = 255;
  double painted_share = 1.0;  // of the rows, from the top
  bool fail = false;
  detail::RegionRender fn() {
    return [this](const PdfRect& c, double dpi) {
      ++calls;
      if (fail) throw std::runtime_error("render failed");
      const double s = dpi / 72;
      const int w = static_cast<int>(std::lround(c.x1 * s)) - static_cast<int>(c.x0 * s);
      const int h = static_cast<int>(std::lround(c.y1 * s)) - static_cast<int>(c.y0 * s);
      cv::Mat img(h, w, CV_8UC4, cv::Scalar(255, 255, 255, 0));
      img.rowRange(0, static_cast<int>(h * painted_share)).setTo(cv::Scalar(0, 0, 0, alpha));
      return img;
    };
  }
};

std::vector<PdfRect> grid_of_squares(double x0, double y0, int n_side, double cell, double size) {
  std::vector<PdfRect> out;
  for (int i = 0; i < n_side; ++i)
    for (int j = 0; j < n_side; ++j)
      out.push_back({x0 + j * cell, y0 + i * cell, x0 + j * cell + size, y0 + i * cell + size});
  return out;
}

}  // namespace

TEST(ClusterRects, WorkedCases) {
  EXPECT_TRUE(_cluster_rects({}, 6).empty());
  auto one = _cluster_rects({{1, 2, 3, 4}}, 6);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].first, (BoxF{1, 2, 3, 4}));
  EXPECT_EQ(one[0].second, 1);
  // 6 apart join, 6.01 apart do not.
  EXPECT_EQ(_cluster_rects({{0, 0, 10, 10}, {16, 0, 26, 10}}, 6).size(), 1u);
  EXPECT_EQ(_cluster_rects({{0, 0, 10, 10}, {16.01, 0, 26.01, 10}}, 6).size(), 2u);
  // The box uses the members' own coordinates.
  EXPECT_EQ(_cluster_rects({{0, 0, 10, 10}, {16, 0, 26, 10}}, 6)[0].first, (BoxF{0, 0, 26, 10}));
  // Diagonal neighbours 4 apart across and 8 down stay apart.
  EXPECT_EQ(_cluster_rects({{0, 0, 10, 10}, {14, 18, 24, 28}}, 6).size(), 2u);
  // A chain A-B-C with A and C far apart.
  auto chain = _cluster_rects({{0, 0, 10, 10}, {15, 0, 25, 10}, {30, 0, 40, 10}}, 6);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].second, 3);
  EXPECT_EQ(chain[0].first, (BoxF{0, 0, 40, 10}));
  // Order: the cluster of rectangle 0 first, then by lowest member.
  auto order = _cluster_rects({{100, 0, 110, 10}, {0, 0, 10, 10}, {104, 0, 120, 10}}, 6);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].second, 2);
  EXPECT_EQ(order[1].first, (BoxF{0, 0, 10, 10}));
  // Touching with gap 0.
  EXPECT_EQ(_cluster_rects({{0, 0, 10, 10}, {10, 10, 20, 20}}, 0).size(), 1u);
}

TEST(RasterPictures, Filters) {
  FakeRender r;
  const std::vector<BoxF> none;
  auto pics = [&](const std::vector<PdfRect>& rects, const std::vector<BoxF>& tables = {},
                  std::optional<BoxF> grid = std::nullopt, PdfRect page = A4) {
    return detail::images_from_rects(rects, page, tables, SCALE, grid, r.fn());
  };
  EXPECT_TRUE(pics({}).empty());
  // A page-filling scan (exactly 95 % too) is skipped; just under is rendered.
  const double h95 = 0.95 * 842;
  EXPECT_TRUE(pics({{0, 0, 595, 842}, {0, 0, 595, h95}}).empty());
  EXPECT_EQ(pics({{0, 0, 595, h95 - 0.01}}).size(), 1u);
  // 4.9 points wide is skipped, 5 x 5 renders about 21 x 21 pixels.
  EXPECT_TRUE(pics({{10, 10, 14.9, 110}}).empty());
  auto small = pics({{72, 72, 77, 77}});
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0]->image.cols, 21);
  EXPECT_EQ(small[0]->top, 300);
  EXPECT_EQ(small[0]->left, 300);
  EXPECT_EQ(small[0]->dpi, 300);
  // Centre exactly on a table box edge.
  EXPECT_TRUE(pics({{0, 0, 48, 48}}, {{(0 + 48) / 2.0 * SCALE, 0, 500, 500}}).empty());
  // Two placements of one image give two pictures in order.
  auto two = pics({{100, 100, 200, 150}, {10, 10, 60, 60}});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]->left, 416);
  EXPECT_EQ(two[1]->left, 41);
  // Nothing painted: skipped.
  r.alpha = 0;
  EXPECT_TRUE(pics({{10, 10, 60, 60}}).empty());
  r.alpha = 255;
  // A failing render drops only that placement.
  r.fail = true;
  EXPECT_TRUE(pics({{10, 10, 60, 60}}).empty());
  r.fail = false;
  // Zero-area page: nothing survives.
  EXPECT_TRUE(pics({{0, 0, 0.5, 0.5}, {0, 0, 10, 10}}, {}, std::nullopt, PdfRect{0, 0, 0, 0}).empty());
}

TEST(RasterPictures, FormBackground) {
  FakeRender r;
  // At one pixel per point; grid box 1000 x 1000 at the origin.
  const BoxF grid{0, 0, 1000, 1000};
  const PdfRect page{-2000, -2000, 3000, 3000};
  auto pics = [&](PdfRect rect, std::optional<BoxF> g) {
    return detail::images_from_rects({rect}, page, {}, 1.0, g, r.fn());
  };
  // A signature inside one cell: all inside, small against the grid.
  EXPECT_EQ(pics({100, 100, 300, 200}, grid).size(), 1u);
  // A watermark 70 % inside the grid and covering 30 % of it: skipped.
  EXPECT_TRUE(pics({-300, 0, 700, 429}, grid).empty());
  // Exactly 60 % inside: kept whatever its size.
  EXPECT_EQ(pics({400, 0, 1400, 1000}, grid).size(), 1u);
  // A zero-width grid box switches the test off.
  EXPECT_EQ(pics({-300, 0, 700, 429}, BoxF{0, 0, 0, 1000}).size(), 1u);
}

TEST(RasterPictures, PageEdges) {
  FakeRender r;
  // Wholly off the page: skipped without a render.
  EXPECT_TRUE(detail::images_from_rects({{600, 10, 700, 60}}, A4, {}, SCALE, std::nullopt, r.fn()).empty());
  EXPECT_TRUE(detail::images_from_rects({{10, -100, 60, -10}}, A4, {}, SCALE, std::nullopt, r.fn()).empty());
  EXPECT_EQ(r.calls, 0);
  // Past the top-left corner: cut to the page and placed at its cut corner.
  auto pics = detail::images_from_rects({{-20, -10, 52, 62}}, A4, {}, SCALE, std::nullopt, r.fn());
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0]->left, 0);
  EXPECT_EQ(pics[0]->top, 0);
  EXPECT_EQ(pics[0]->image.cols, 217);  // 52 points
}

TEST(VectorPictures, Filters) {
  FakeRender r;
  auto pics = [&](const std::vector<PdfRect>& rects, const std::vector<BoxF>& tables = {},
                  const std::vector<PdfRect>& rasters = {}, PdfRect page = A4) {
    return detail::vector_pictures(rects, page, tables, rasters, SCALE, r.fn());
  };
  // Line segments only (empty boxes): nothing, and no render.
  EXPECT_TRUE(pics({{10, 10, 200, 10}, {10, 10, 10, 200}}).empty());
  // A QR code: 20 x 20 squares, 20 x 20 mm (56.69 points), at (100, 200).
  const double mm20 = 20 * 72 / 25.4, cell = mm20 / 20;
  auto qr = pics(grid_of_squares(100, 200, 20, cell, cell));
  ASSERT_EQ(qr.size(), 1u);
  EXPECT_NEAR(qr[0]->image.cols, 236, 1);
  EXPECT_EQ(qr[0]->left, 416);
  EXPECT_EQ(qr[0]->top, 833);
  // 29 shapes are too few, 30 enough.
  std::vector<PdfRect> row29, row30;
  for (int i = 0; i < 30; ++i) (i < 29 ? row29 : row30).push_back({100.0 + i * 3, 100, 102.0 + i * 3, 120});
  row30.insert(row30.begin(), row29.begin(), row29.end());
  EXPECT_TRUE(pics(row29).empty());
  EXPECT_EQ(pics(row30).size(), 1u);
  // Too narrow: 11.9 points.
  std::vector<PdfRect> narrow;
  for (int i = 0; i < 30; ++i) narrow.push_back({100, 100.0 + i * 3, 111.9, 102.0 + i * 3});
  EXPECT_TRUE(pics(narrow).empty());
  // 6000 usable shapes are clustered, 6001 are not.
  auto many = grid_of_squares(10, 10, 77, 7.5, 1);  // 5929 isolated dots
  for (int i = 0; i < 71; ++i) many.push_back({10, 600.0 + i * 2, 40, 601.0 + i * 2});  // one cluster of 71
  ASSERT_EQ(many.size(), 6000u);
  EXPECT_EQ(pics(many).size(), 1u);
  many.push_back({500, 800, 501, 801});
  EXPECT_TRUE(pics(many).empty());
  // Centre on a table edge, or on a raster placement edge.
  const auto qr_rects = grid_of_squares(100, 200, 20, cell, cell);
  const BoxF qb = _cluster_rects(qr_rects, 6)[0].first;
  const double cx = (qb[0] + qb[2]) / 2;
  EXPECT_TRUE(pics(qr_rects, {{cx * SCALE, 0, 2000, 2000}}).empty());
  EXPECT_TRUE(pics(qr_rects, {}, {{cx, 0, 300, 400}}).empty());
  // Nothing painted.
  r.alpha = 0;
  EXPECT_TRUE(pics(qr_rects).empty());
  r.alpha = 255;
}

TEST(VectorPictures, LargePanels) {
  FakeRender r;
  // A cluster covering half of a 100 x 100 page.
  std::vector<PdfRect> half;
  for (int i = 0; i < 40; ++i) half.push_back({0, i * 1.25, 100, i * 1.25 + 1});
  const PdfRect page{0, 0, 100, 100};
  r.painted_share = 0.95;
  EXPECT_TRUE(detail::vector_pictures(half, page, {}, {}, SCALE, r.fn()).empty());
  r.painted_share = 0.5;
  EXPECT_EQ(detail::vector_pictures(half, page, {}, {}, SCALE, r.fn()).size(), 1u);
  // A third of the page, 95 % painted: small clusters are not tested.
  std::vector<PdfRect> third;
  for (int i = 0; i < 40; ++i) third.push_back({0, i * 0.8, 100, i * 0.8 + 0.5});
  r.painted_share = 0.95;
  EXPECT_EQ(detail::vector_pictures(third, page, {}, {}, SCALE, r.fn()).size(), 1u);
  // Zero-area page: nothing survives.
  EXPECT_TRUE(detail::vector_pictures(third, PdfRect{0, 0, 0, 0}, {}, {}, SCALE, r.fn()).empty());
}

TEST(VectorPictures, PageEdges) {
  FakeRender r;
  auto squares = grid_of_squares(-200, 100, 10, 5, 4);  // x -200..-151: wholly left of the page
  EXPECT_TRUE(detail::vector_pictures(squares, A4, {}, {}, SCALE, r.fn()).empty());
  EXPECT_EQ(r.calls, 0);
  // Reaching past the top edge: placed at the page's top, image of the part on the page.
  auto top = grid_of_squares(100, -20, 10, 5, 4);  // y -20..29
  auto pics = detail::vector_pictures(top, A4, {}, {}, SCALE, r.fn());
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0]->top, 0);
  EXPECT_EQ(pics[0]->left, 416);
  EXPECT_EQ(pics[0]->image.rows, 121);  // 29 points
}
