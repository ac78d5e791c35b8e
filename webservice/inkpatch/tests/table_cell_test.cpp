// A line in a table cell whose box took in the cell's rules: the rules are
// no letters, so the regular line is not taken for bold and its size is its
// letters'.
#include <gtest/gtest.h>

#include "real_scan.hpp"

using namespace orvanta::inkpatch;

TEST(TableCell, RulesInTheBoxAreNotWeighedAsLetters) {
  real_scan::Options opt;
  opt.height = 1300;
  const std::vector<std::string> texts = {"Настоящий договор заключён между сторонами",
                                          "Покупатель обязуется принять и оплатить товар", "Сумма без учёта",
                                          "Поставщик передаёт товар покупателю", "Договор поставки товаров номер"};
  real_scan::Page page = real_scan::make(texts, opt);
  // The cell around the third line, set tight as a form's: rules three
  // pixels wide, five pixels off the letters, the vertical ones running on
  // through the rows above and below as a table's do, and the box
  // recognition gave the line reaching to the rules.
  cv::Rect cell;
  for (const auto& w : page.lines[2]) cell = cell.empty() ? w.straight : (cell | w.straight);
  cell = cv::Rect(cell.x - 8, cell.y - 5, cell.width + 40, cell.height + 10);
  const cv::Scalar ink = opt.ink;
  for (const int x : {cell.x, cell.br().x})
    cv::line(page.rgb, {x, cell.y - 3 * cell.height}, {x, cell.br().y + 3 * cell.height}, ink, 3, cv::LINE_AA);
  for (const int y : {cell.y, cell.br().y})
    cv::line(page.rgb, {cell.x - 400, y}, {cell.br().x + 600, y}, ink, 3, cv::LINE_AA);
  std::vector<LineFragment> lines;
  for (const auto& words : page.lines) {
    LineFragment f;
    cv::Rect r;
    for (const auto& w : words) {
      r = r.empty() ? w.straight : (r | w.straight);
      f.words.emplace_back(w.straight.x, w.straight.br().x);
      f.text += (f.text.empty() ? "" : " ") + w.text;
    }
    f.bbox = {double(r.x), double(r.y), double(r.br().x), double(r.br().y)};
    lines.push_back(f);
  }
  lines[2].bbox = {double(cell.x - 1), double(cell.y - 1), double(cell.br().x + 2), double(cell.br().y + 2)};

  const int dpi = 300;
  const auto styles = _line_styles(lines, page.rgb, page.rgb.cols, page.rgb.rows, dpi).second;
  ASSERT_EQ(styles.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_FALSE(styles[i].b) << texts[i];
  EXPECT_NEAR(styles[2].pt / (opt.px * 72.0 / dpi), 1.0, 0.05) << styles[2].pt;
}
