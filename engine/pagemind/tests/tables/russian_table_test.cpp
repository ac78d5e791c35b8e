// A Russian ruled table drawn with a real font, read end to end: geometry
// finds it, the per-thread Tesseract source reads its cells.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "orvanta/layout/helpers.hpp"
#include "tables/cell_spans.hpp"
#include "tables/table_extract.hpp"
#include "tables/table_fill.hpp"
#include "tables/table_vetoes.hpp"
#include "tesseract/lines_words.hpp"
#include "tables/tesseract_ocr.hpp"

namespace orvanta::pagemind {
namespace {

TEST(RussianTable, GeometryThenTesseractCells) {
  testing::TextCanvas canvas(2480, 1600);
  cv::Mat page = canvas.image().clone();
  const std::vector<int> xs{200, 900, 1500, 2100}, ys{300, 420, 540, 660};
  const std::vector<std::vector<std::string>> cells{
      {"Перечень товаров", "", ""}, {"Болты", "120", "штук"}, {"Гайки", "300", "штук"}};
  // Text first (the canvas owns the image), rules over it after.
  for (size_t r = 0; r < cells.size(); ++r) {
    for (size_t c = 0; c < 3; ++c) {
      if (!cells[r][c].empty()) canvas.draw(cells[r][c], xs[c] + 30, ys[r] + 80, 48);
    }
  }
  page = canvas.image().clone();
  for (int y : ys) cv::line(page, {xs.front(), y}, {xs.back(), y}, cv::Scalar(0, 0, 0), 3);
  for (size_t i = 0; i < xs.size(); ++i) {
    const bool inner = i != 0 && i + 1 != xs.size();
    cv::line(page, {xs[i], inner ? ys[1] : ys[0]}, {xs[i], ys.back()}, cv::Scalar(0, 0, 0), 3);
  }
  const auto png = _pil_to_png_bytes(page);
  EXPECT_EQ(_extract_tables_geometry(png).tables.size(), 1u);

  TableOcrSource* ocr = nullptr;
  try {
    ocr = &_thread_local_ocr("rus");
    cv::Mat probe(10, 10, CV_8UC3, cv::Scalar(255, 255, 255));
    ocr->of(probe);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable Russian Tesseract: " << e.what();
  }
  const auto det = _extract_tables_and_boxes(png, ocr, std::nullopt, /*force_ocr=*/true);
  ASSERT_EQ(det.tables.size(), 1u);
  EXPECT_EQ(det.tables[0]->rows, cells);

  // The scanned-page road: geometry finds the grid, the page's own Tesseract
  // words fill it, and the undrawn rules of the heading row become its span.
  const auto geo = _extract_tables_and_boxes(png, ocr);
  ASSERT_EQ(geo.tables.size(), 1u);
  ASSERT_TRUE(geo.grids[0]);
  const auto words = _tesseract_page_lines_words(page, "rus", 300).second;
  const auto fill = fill_table_mapped(*geo.grids[0], fill_items(words));
  ASSERT_TRUE(fill);
  Table t;
  t.rows = fill->rows;
  t.bbox = geo.boxes[0];
  EXPECT_FALSE(_is_prose_split_table(t));
  EXPECT_FALSE(_is_degenerate_table(t, true));
  place_table_on_grid(t, *geo.grids[0], fill->row_map, page);
  EXPECT_EQ(t.rows, cells);
  EXPECT_EQ(*t.h_spans, (std::vector<Span>{{0, 0, 2}}));
  EXPECT_TRUE(t.v_spans->empty());
}

}  // namespace
}  // namespace orvanta::pagemind
