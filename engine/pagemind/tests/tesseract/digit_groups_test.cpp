#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "support.hpp"
#include "tesseract/digit_groups.hpp"

namespace orvanta::pagemind {
namespace {

using testing::word_row;

// One amount drawn glyph by glyph (bars 14 px wide, 36 px high; a comma a
// short bar lower), with the given gap after each glyph; its word row boxes
// its ink as Tesseract boxes a word.
struct Drawn {
  cv::Mat page;
  TsvRow row;
};
Drawn amount(const std::string& text, const std::vector<int>& gaps) {
  Drawn d{cv::Mat(120, 900, CV_8UC1, cv::Scalar(235)), {}};
  int x = 100;
  for (size_t k = 0; k < text.size(); ++k) {
    const bool comma = text[k] == ',' || text[k] == '.';
    cv::rectangle(d.page, comma ? cv::Rect(x, 66, 5, 10) : cv::Rect(x, 40, 14, 36), cv::Scalar(30), cv::FILLED);
    x += (comma ? 5 : 14) + (k < gaps.size() ? gaps[k] : 0);
  }
  d.row = word_row(1, 1, 1, 100, 40, x - 100, 36, 93.0, text);
  return d;
}

std::vector<std::string> texts(const std::vector<TsvRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.text);
  return out;
}

// "2 500,00" read "2500,00": its ink shows the group space, and the amount
// comes back as two words, each boxed by its own ink. Where the ink shows no
// space, or the word is no amount, or the digits touch, it stays one word.
TEST(DigitGroups, AnAmountIsCutWhereItsInkShowsAGroupSpace) {
  const struct Case {
    const char* what;
    std::string text;
    std::vector<int> gaps;
    std::vector<std::string> want;
  } cases[] = {
      {"a group space after the thousands", "2500,00", {15, 5, 5, 2, 5, 5}, {"2", "500,00"}},
      {"two group spaces", "1250000", {16, 5, 5, 16, 5, 5}, {"1", "250", "000"}},
      {"digits evenly apart", "2500,00", {5, 5, 5, 2, 5, 5}, {"2500,00"}},
      {"a year", "2026", {5, 5, 5}, {"2026"}},
      {"a wide gap where no group space belongs", "2500", {5, 15, 5}, {"2500"}},
      {"digits touching", "2500,00", {15, 0, 5, 2, 5, 5}, {"2500,00"}},
      {"no amount", "287-45", {5, 5, 15, 5, 5}, {"287-45"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn d = amount(c.text, c.gaps);
    const auto out = split_digit_groups({d.row}, d.page);
    EXPECT_EQ(texts(out), c.want);
    if (out.size() < 2) continue;
    EXPECT_EQ(out[0].left, 100);
    EXPECT_EQ(out[0].width, 14);
    EXPECT_EQ(out.back().left + out.back().width, d.row.left + d.row.width);
    for (const auto& r : out) {
      EXPECT_EQ(r.top, d.row.top);
      EXPECT_EQ(r.line_num, d.row.line_num);
      EXPECT_EQ(r.conf, d.row.conf);
    }
  }
}

}  // namespace
}  // namespace orvanta::pagemind
