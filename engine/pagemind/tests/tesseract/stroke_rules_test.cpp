// Lines of very large type whose letters Tesseract's page layout took for
// rules are read again whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "../support/reread_page.hpp"
#include "render_text.hpp"
#include "tesseract/lines_words.hpp"
#include "tesseract/stroke_rules.hpp"

namespace orvanta::pagemind {
namespace {

// The page pass's rows read as the page's floor and put through the stage
// that reads regions again; the texts of its lines after.
std::vector<std::string> read_again(const std::vector<TsvRow>& rows, const cv::Mat& page, const std::string& lang,
                                    TessLinesWords* out = nullptr) {
  TessLinesWords read = lines_words_from_rows(rows);
  testing::reread_page(read, page, lang, 40, _rules_of_rows(rows));
  std::vector<std::string> texts;
  for (const TessLine& l : read.first) texts.push_back(l.text);
  if (out) *out = read;
  return texts;
}

constexpr const char* SANS_FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// A line set in 31-pt sans at 300 dpi, as a vector page drawn big, and the
// rows of a page pass that took the crossbar and the stem of its "T" (longer
// than a quarter inch) for two rules: the line came back "his is text".
struct CutLine {
  cv::Mat page;
  std::vector<TsvRow> rows;
  int t_left = 0;
};

CutLine cut_line() {
  testing::TextCanvas canvas(2000, 400, SANS_FONT);
  const int px = 130, baseline = 200, left = 240;
  const std::vector<std::string> words = {"This", "is", "text", "that", "should", "be", "used"};
  CutLine out;
  out.t_left = left;
  int x = left;
  const int top = baseline - 100, bottom = baseline + 4;
  for (size_t k = 0; k < words.size(); ++k) {
    canvas.draw(words[k], x, baseline, px);
    const int w = canvas.measure(words[k], px);
    if (k == 0) {
      const int t = canvas.measure("T", px);
      out.rows.push_back({5, 1, 1, 1, 1, 1, x, top, t, 11, 95.0, " "});             // the crossbar
      out.rows.push_back({5, 1, 2, 1, 1, 1, x + t / 2 - 6, top, 12, 94, 95.0, " "});  // the stem
      out.rows.push_back({5, 1, 3, 1, 1, 1, x + t, top, w - t, bottom - top, 95.8, "his"});
    } else {
      out.rows.push_back({5, 1, 3, 1, 1, static_cast<int>(k) + 1, x, top, w, bottom - top, 96.0, words[k]});
    }
    x += w + canvas.measure(" ", px);
  }
  out.page = canvas.image();
  return out;
}

TEST(StrokeRules, ALineWhoseCapitalWasTakenForRulesIsReadWhole) {
  CutLine c = cut_line();
  TessLinesWords read;
  EXPECT_EQ(read_again(c.rows, c.page, "eng", &read), std::vector<std::string>{"This is text that should be used"});
  // The word's box holds its capital again.
  ASSERT_FALSE(read.second.empty());
  EXPECT_NEAR(read.second[0].box[0], c.t_left, 12);
}

// A rule drawn beside a line (a blank's underline, longer than the line is
// high) is no letter of it: nothing is read again and the rows stay.
TEST(StrokeRules, LongRulesAndLinesWithoutRulesStay) {
  std::vector<TsvRow> rows;
  auto word = [&](int line, int left, int width, const std::string& text) {
    rows.push_back({5, 1, 1, 1, line, 1, left, 100 * line, width, 50, 95.0, text});
  };
  word(1, 100, 200, "Подпись");
  rows.push_back({5, 1, 2, 1, 1, 1, 320, 140, 600, 4, 95.0, " "});  // the blank's line, 12 line heights
  word(2, 100, 300, "строка");
  EXPECT_EQ(read_again(rows, cv::Mat(400, 1000, CV_8UC3, cv::Scalar::all(255)), "rus"),
            (std::vector<std::string>{"Подпись", "строка"}));
}

// A form's title printed right over a table's top rule: the feet of its
// "Д" touch the rule, and the page pass took "ДН" out with it ("НАКЛ АЯ").
// Read again, the line gets its word back whole. A line standing on the
// same kind of rule with a wide white between its words, read right, stays.
TEST(StrokeRules, ALineStandingOnARuleGetsBackTheLettersTakenWithIt) {
  testing::TextCanvas canvas(1400, 400, SANS_FONT);
  const int px = 36, cap = 26;
  std::vector<TsvRow> rows;
  auto word = [&](int line, int k, int left, int baseline, const std::string& text) {
    rows.push_back({5, 1, line, 1, 1, k, left, baseline - cap, canvas.measure(text, px), cap, 90.0, text});
  };
  auto rule = [&](int line, int baseline) {
    rows.push_back({5, 1, line + 10, 1, 1, 1, 90, baseline + 5, 1100, 4, 95.0, " "});
  };
  // The title, its second word read as two pieces with "ДН" lost between.
  const int title = 150, x0 = 100, x1 = x0 + canvas.measure("ТОВАРНАЯ ", px);
  canvas.draw("ТОВАРНАЯ НАКЛАДНАЯ", x0, title, px);
  word(1, 1, x0, title, "ТОВАРНАЯ");
  word(1, 2, x1, title, "НАКЛ");
  word(1, 3, x1 + canvas.measure("НАКЛАДН", px), title, "АЯ");
  rule(1, title);
  // A total and its sum far apart over another rule.
  const int total = 300;
  canvas.draw("Итого", 100, total, px);
  canvas.draw("8430,00", 900, total, px);
  word(2, 1, 100, total, "Итого");
  word(2, 2, 900, total, "8430,00");
  rule(2, total);
  cv::Mat page = canvas.image().clone();
  for (int y : {title, total}) cv::rectangle(page, cv::Rect(90, y + 5, 1100, 4), cv::Scalar::all(0), cv::FILLED);

  EXPECT_EQ(read_again(rows, page, "rus"), (std::vector<std::string>{"ТОВАРНАЯ НАКЛАДНАЯ", "Итого 8430,00"}));
}

}  // namespace
}  // namespace orvanta::pagemind
