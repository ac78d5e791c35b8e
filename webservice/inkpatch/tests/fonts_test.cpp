// The font resolver, the font object and size and family fitting.
#include <gtest/gtest.h>

#include <thread>

#include <opencv2/imgproc.hpp>

#include "detail.hpp"
#include "orvanta/layout/text.hpp"

using namespace orvanta::inkpatch;

namespace {
// Keeps only the candidates without a slash or backslash, so a test can compare the order of bare
// file names apart from the directories that are tried as well.
std::vector<std::string> names_of(const std::vector<std::string>& cands) {
  std::vector<std::string> out;
  for (const auto& c : cands)
    if (c.find('/') == std::string::npos && c.find('\\') == std::string::npos) out.push_back(c);
  return out;
}
}  // namespace

TEST(FontResolver, CandidateOrder) {
  const auto geo = font_candidates(true, true, "geo");
  EXPECT_EQ(names_of(geo), (std::vector<std::string>{"georgiaz.ttf", "DejaVuSerif-BoldItalic.ttf",
                                                     "LiberationSerif-BoldItalic.ttf"}));
  // Three bare names make 27 entries. Index 2 still holds the first name, which it would not if
  // the list went through all the names for one directory before turning to the next.
  ASSERT_EQ(geo.size(), 27u);
  EXPECT_EQ(geo[2], "/usr/share/fonts/truetype/liberation/georgiaz.ttf");
  EXPECT_EQ(geo[8], "/usr/share/fonts/georgiaz.ttf");
  // The script family returns these two names even though bold is asked for and italic is not.
  EXPECT_EQ(names_of(font_candidates(true, false, "script")),
            (std::vector<std::string>{"MTCORSVA.TTF", "Z003-MediumItalic.otf"}));
  // An unknown family falls back to the serif list, and an empty one starts with a serif name too.
  EXPECT_EQ(names_of(font_candidates(false, false, "nonsense")), names_of(font_candidates(false, false, "serif")));
  EXPECT_EQ(names_of(font_candidates(false, false, "")).front(), "times.ttf");
  EXPECT_EQ(detail::STYLE_IDX(false, true), 2);
}

TEST(FontResolver, EveryFamilyLoadsOnThisSystem) {
  // Bit 0 of s asks for bold and bit 1 for italic, so 0 to 3 cover regular, bold, italic and both,
  // the numbering STYLE_IDX follows above.
  for (const char* fam : detail::FAMILIES)
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(_font(s & 1, s & 2, 20, fam)) << fam << " style " << s;
}

TEST(FontResolver, SizeFloorAndCache) {
  FontPtr a = _font(false, false, 3, "serif");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), MIN_FONT_PX);
  // Negative sizes are raised to the same floor, so callers may pass a computed size unchecked.
  EXPECT_EQ(_font(false, false, -4, "serif")->size(), MIN_FONT_PX);
  EXPECT_EQ(_font(false, false, 3, "serif"), a);  // the same cached object
  EXPECT_NE(_font(false, false, 0, "serif"), a);  // cached under the size received
  EXPECT_NE(_font(false, false, 3, "serif", false), a);  // and apart from the unhinted one
  EXPECT_NE(_font(true, false, 30, "mono")->path().find("LiberationMono-Bold.ttf"), std::string::npos);
}

TEST(FontObject, BoxAdvanceAndDrawing) {
  FontPtr f = _font(false, false, 40, "serif");
  const InkBox box = f->text_box("Ag");
  EXPECT_GT(box.right - box.left, 20);
  EXPECT_GT(box.bottom - box.top, 20);
  // Ink may reach past the pen's advance, as a slanted or overhanging glyph does, hence the 5
  // pixels of slack.
  EXPECT_GT(f->advance("Ag"), box.right - box.left - 5);
  EXPECT_GT(f->ascent(), 0);
  EXPECT_GT(f->descent(), 0);
  const InkBox blank = f->text_box("   ");
  EXPECT_EQ(blank.bottom - blank.top, 0);
  cv::Mat canvas(box.bottom - box.top, box.right - box.left, CV_8UC1, cv::Scalar(255));
  // text_box is measured from the drawing origin, so drawing at minus its left and top puts the
  // ink's corner at pixel (0, 0) of a canvas exactly the box's size.
  f->draw(canvas, -box.left, -box.top, "Ag", cv::Scalar(0));
  double lo = 0, hi = 0;
  cv::minMaxLoc(canvas, &lo, &hi);
  EXPECT_EQ(lo, 0);
  // Anti-aliased: some pixels lie between paper and ink.
  int mid = 0;
  for (int y = 0; y < canvas.rows; ++y)
    for (int x = 0; x < canvas.cols; ++x) mid += canvas.at<uchar>(y, x) > 20 && canvas.at<uchar>(y, x) < 235;
  EXPECT_GT(mid, 10);
  // The ink fills the canvas to its edges: the box is tight.
  EXPECT_LT(cv::countNonZero(canvas.row(0) < 128) + cv::countNonZero(canvas.col(0) < 128), canvas.rows + canvas.cols);
  // A box one pixel too generous at the top or left would leave that first row or column wholly
  // 255.
  EXPECT_GT(cv::countNonZero(canvas.row(0) < 255), 0);
  EXPECT_GT(cv::countNonZero(canvas.col(0) < 255), 0);
}

// Eight threads ask for the same few fonts, two weights at sizes 30 to 32, and so measure and draw
// with shared cached objects.
TEST(FontObject, SharedBetweenThreads) {
  std::vector<std::thread> threads;
  std::vector<int> heights(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &heights] {
      for (int k = 0; k < 20; ++k) {
        FontPtr f = _font(t % 2, false, 30 + k % 3, "sans");
        cv::Mat c(60, 400, CV_8UC3, cv::Scalar(255, 255, 255));
        f->draw(c, 0, 0, "Параллельно", cv::Scalar(0, 0, 0));
        // Each thread writes only its own slot, and the last pass (k = 19, 19 % 3 = 1) leaves the
        // value for size 31 in all of them.
        heights[size_t(t)] = f->text_box("Параллельно").bottom;
      }
    });
  for (auto& t : threads) t.join();
  // Threads of equal parity used the same weight, so each is compared with thread 0 or 1; the
  // joins above make the reads safe.
  for (int t = 2; t < 8; ++t) EXPECT_EQ(heights[size_t(t)], heights[size_t(t % 2)]);
}

TEST(SizeFitting, InkHeightAndPoints) {
  const auto [font, px] = _size_for_height("Проверка", 30, false, false, "serif");
  ASSERT_TRUE(font && px);
  const InkBox b = font->text_box("Проверка");
  EXPECT_NEAR(b.bottom - b.top, 30, 1);
  // Blank text has no ink to measure, so the size comes from the height alone: 9 / 0.72 = 12.5 and
  // 27 / 0.72 = 37.5. Rounding halves up would give 13 for the first.
  EXPECT_EQ(*_size_for_height("   ", 9, false, false, "serif").second, 12);   // 12.5 to even
  EXPECT_EQ(*_size_for_height("   ", 27, false, false, "serif").second, 38);  // 37.5 to even
  EXPECT_EQ(*_size_for_height("Ag", 0, false, false, "serif").second, MIN_FONT_PX);
  EXPECT_EQ(_auto_pt("", 0, "serif", 220), 2.0);
  const int p = *_size_for_height("Ag", 20, false, false, "serif").second;
  // Points are pixels * 72 / dpi, to one decimal; a dpi of 0 counts as 1 here instead of dividing
  // by zero.
  EXPECT_DOUBLE_EQ(_auto_pt("Ag", 20, "serif", 0), round_to(p * 72.0, 1));
}

TEST(FamilyFitting, MissPickAndPageVote) {
  EXPECT_FALSE(_family_miss("Текст", 0, 20, "serif"));
  EXPECT_EQ(_pick_family("abc", 100, 20, false, false), "serif");
  // A line drawn in the sans face is voted sans, in the serif face serif.
  for (const char* fam : {"sans", "serif"}) {
    const std::string text = "Широкая строка для голосования";
    auto [font, px] = _size_for_height(text, 30, false, false, fam);
    // The box is measured from the face itself, so the width fits that family exactly at this
    // height.
    const InkBox b = font->text_box(text);
    EXPECT_EQ(_pick_family(text, b.right - b.left, b.bottom - b.top, false, false), fam);
    LineFragment f;
    f.text = text;
    f.bbox = {0, 0, double(b.right - b.left), double(b.bottom - b.top)};
    EXPECT_EQ(_page_family({f}, 1000, 1000, 1000, 1000), fam);
  }
  LineFragment short_line;
  short_line.text = "  коротко  ";
  short_line.bbox = {0, 0, 500, 30};
  // Without its padding the text has seven letters; the vote then gives serif, just as it does for
  // a page with no lines.
  EXPECT_EQ(_page_family({short_line}, 1000, 1000, 1000, 1000), "serif");
  EXPECT_EQ(_page_family({}, 1000, 1000, 1000, 1000), "serif");
}

// A page's face is told by its letters' shapes. Recognition's boxes stand a
// few pixels clear of the ink; at the height of such a box the serif face is
// drawn as wide as the sans print, and a vote by width took sans forms for
// serif ones.
TEST(FamilyFitting, APageFaceIsToldByItsLettersNotByItsBoxWidths) {
  const std::vector<std::string> texts = {"Поставщик товара и его адрес", "Наименование товара по накладной",
                                          "Количество единиц измерения", "Сумма налога на добавленную стоимость"};
  for (const char* face : {"sans", "serif"}) {
    SCOPED_TRACE(face);
    cv::Mat page(400, 1400, CV_8UC3, cv::Scalar(236, 232, 220));
    const FontPtr font = _font(false, false, 30, face);
    ASSERT_TRUE(font);
    std::vector<LineFragment> lines;
    int y = 40;
    for (const auto& text : texts) {
      LineFragment f;
      f.text = text;
      double x = 60;
      // Starts below any row of the page, so the first word's top always replaces it.
      int top = 1 << 20, bottom = 0;
      for (const auto& word : orvanta::text::split_ws(text)) {
        const InkBox b = font->text_box(word);
        font->draw(page, x, y, word, cv::Scalar(40, 40, 50));
        // Word extents are the ink's own edges in page coordinates, while the line's box below is
        // widened by 2 pixels at each side and 4 above and below.
        f.words.emplace_back(x + b.left, x + b.right);
        top = std::min(top, y + b.top), bottom = std::max(bottom, y + b.bottom);
        x += font->advance(word + " ");
      }
      f.bbox = {f.words.front().first - 2, double(top - 4), f.words.back().second + 2, double(bottom + 4)};
      lines.push_back(f);
      y += 80;
    }
    // With an empty kernel size OpenCV derives the kernel from the sigma; the slight blur softens
    // the glyph edges as a scan would.
    cv::GaussianBlur(page, page, cv::Size(0, 0), 0.7);
    EXPECT_EQ(_line_styles(lines, page, page.cols, page.rows, 300).first, face);
  }
}
