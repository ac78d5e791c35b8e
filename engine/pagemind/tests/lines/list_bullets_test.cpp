#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "lines/list_bullets.hpp"

namespace orvanta::pagemind {
namespace {

// A bulleted list set in Liberation Serif as a photo's OCR would leave it:
// the dots read as "*" or "‚", or not at all, and no item read with its "•".
// Each item whose line opens with the round dot of ink takes the bullet and
// reaches left over it. An asterisk and a full stop before an item of the
// same list, a dot standing alone far from the list, and a clause number
// stay as read.
TEST(ListBullets, AnItemWhoseDotWasMisreadOrLeftUnreadOpensWithABullet) {
  constexpr int PX = 50;  // 12 pt at 300 dpi
  constexpr int MARK_X = 450, TEXT_X = 520;
  testing::TextCanvas canvas(2400, 120 + 80 * 8);
  struct Row {
    const char* mark;   // the ink before the item's words
    int mark_x;
    const char* words;  // the ink of its words
    int words_x;
    const char* read;   // what the line was read as
    const char* expected;
  };
  const std::vector<Row> rows = {
      {"•", MARK_X, "Посещать объект не реже двух раз", TEXT_X, "Посещать объект не реже двух раз",
       "• Посещать объект не реже двух раз"},
      {"•", MARK_X, "Оградить место погрузочных работ", TEXT_X, "* Оградить место погрузочных работ",
       "• Оградить место погрузочных работ"},
      {"•", MARK_X, "Обеспечить сохранность имущества", TEXT_X, "‚ Обеспечить сохранность имущества",
       "• Обеспечить сохранность имущества"},
      {"*", MARK_X, "Примечание к договору", TEXT_X, "* Примечание к договору", "* Примечание к договору"},
      {".", MARK_X, "Сообщать Заказчику о событиях", TEXT_X, ". Сообщать Заказчику о событиях",
       ". Сообщать Заказчику о событиях"},
      {"•", 900, "Посторонний текст", 970, "Посторонний текст", "Посторонний текст"},
      {"", 0, "2.2. Заказчик обязан:", 300, "2.2. Заказчик обязан:", "2.2. Заказчик обязан:"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const int baseline = 120 + 80 * static_cast<int>(i);
    if (*rows[i].mark) canvas.draw(rows[i].mark, rows[i].mark_x, baseline, PX);
    canvas.draw(rows[i].words, rows[i].words_x, baseline, PX);
  }
  cv::Mat grey, ink;
  cv::cvtColor(canvas.image(), grey, cv::COLOR_BGR2GRAY);
  cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0);
  cv::threshold(grey, ink, 128, 255, cv::THRESH_BINARY_INV);

  // Each line boxed as Tesseract boxes its words: from the read mark, if
  // any, to the ink of its last word, over the row's letters.
  std::vector<TessLine> lines;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int baseline = 120 + 80 * static_cast<int>(i);
    const bool read_mark = std::string(rows[i].read) != rows[i].words;
    const int left = read_mark ? rows[i].mark_x : rows[i].words_x;
    const cv::Rect row(left, baseline - PX, 2400 - left, PX + PX / 3);
    const cv::Rect letters = cv::boundingRect(ink(row)) + row.tl();
    TessLine ln;
    ln.bbox = {letters.x, letters.y, letters.x + letters.width, letters.y + letters.height};
    ln.text = rows[i].read;
    ln.h = letters.height;
    lines.push_back(ln);
  }
  const std::vector<TessLine> as_read = lines;
  _restore_list_bullets(lines, ink);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(lines[i].text, rows[i].expected);
    const bool took = std::string(rows[i].expected).rfind("•", 0) == 0;
    if (took) EXPECT_NEAR(lines[i].bbox[0], MARK_X, 6) << rows[i].words;
  }

  // A dot before one line alone, with no other bullet of the page beside it,
  // is no mark: a blot is as round.
  std::vector<TessLine> one(as_read.begin(), as_read.begin() + 1);
  _restore_list_bullets(one, ink);
  EXPECT_EQ(one[0].text, rows[0].read);
}

}  // namespace
}  // namespace orvanta::pagemind
