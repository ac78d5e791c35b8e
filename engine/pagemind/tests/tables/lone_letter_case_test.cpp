// A letter alone in a cell of a drawn table takes the case its ink shows
// beside the digits of its row: the cross of a totals row read small where
// the print has a capital, and a small letter read as a capital.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "orvanta/segmentation/segmentation.hpp"
#include "ruled_grid.hpp"
#include "tables/lone_letter_case.hpp"

namespace orvanta::pagemind {
namespace {

// Type of a form's table (7 pt at 300 dpi), centred in ruled cells, with the
// blur of a scan; the readings a page's pass gave each cell.
TEST(LoneLetterCase, ALoneLetterTakesTheCaseItsInkShowsBesideItsRowsDigits) {
  struct Cell {
    const char* printed;
    const char* read;
    const char* settled;
  };
  const std::vector<std::vector<Cell>> rows = {
      {{"Итого", "Итого", "Итого"}, {"8430,00", "8430,00", "8430,00"}, {"Х", "х", "Х"}, {"1686,00", "1686,00", "1686,00"}},
      {{"Всего", "Всего", "Всего"}, {"96", "96", "96"}, {"х", "Х", "х"}, {"С", "с", "С"}},
      // No number in the row: the table's digits measure it.
      {{"Примечание", "Примечание", "Примечание"}, {"К", "к", "К"}, {"А", "а", "а"}, {"", "", ""}},
  };
  const int px = 29, row_h = 50;
  const std::vector<int> col_edges{60, 300, 460, 560, 720};
  testing::TextCanvas canvas(800, 100 + row_h * static_cast<int>(rows.size()) + 60, testing::SANS_FONT);
  GridEdges grid;
  grid.col_edges = col_edges;
  for (size_t r = 0; r <= rows.size(); ++r) grid.row_edges.push_back(80 + row_h * static_cast<int>(r));
  GridCells cells;
  for (size_t r = 0; r < rows.size(); ++r) {
    cells.emplace_back();
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const int w = canvas.measure(rows[r][c].printed, px);
      canvas.draw(rows[r][c].printed, (col_edges[c] + col_edges[c + 1] - w) / 2, grid.row_edges[r] + 36, px);
      cells.back().push_back({rows[r][c].read, 0.95, {}});
    }
  }
  const cv::Mat grey = testing::ruled_grey(canvas.image(), grid, 0.8);

  settle_lone_letter_case(cells, grid, segmentation::to_ink_mask(grey), 300);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      EXPECT_EQ(cells[r][c].text, rows[r][c].settled) << "printed " << rows[r][c].printed;
}

}  // namespace
}  // namespace orvanta::pagemind
