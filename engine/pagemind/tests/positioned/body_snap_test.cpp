// One common size for lines of similar height on a page.
#include "positioned/body_snap.hpp"

#include <gtest/gtest.h>

#include "page_fixtures.hpp"

namespace orvanta::pagemind {
namespace {

using namespace sizetest;

// Lines 100 px apart with the given box heights and size 30 pt.
LayoutPage page_with_heights(const std::vector<int>& heights, int dpi = 300) {
  std::vector<Element> els;
  int top = 100;
  for (int h : heights) {
    els.push_back(line("строка текста", 100, top, 1800, top + h, 30.0));
    top += 120;
  }
  return page_of(els, 2480, dpi);
}

TEST(BodySnap, SnapsLinesNearTheMedianHeightAndKeepsTheOthers) {
  // Median 52: band 36.4..72.8, body 52 x 72 / 300 = 12.48 -> 12.
  auto page = page_with_heights({48, 50, 52, 54, 100});
  _normalize_paragraph_fonts(page);
  EXPECT_EQ(sizes_of(page), (std::vector<double>{12, 12, 12, 12, 30}));

  // Even count: median 55 -> 13.2 -> 13; 40 and 70 lie inside 38.5..77.
  auto even = page_with_heights({40, 50, 60, 70});
  _normalize_paragraph_fonts(even);
  EXPECT_EQ(sizes_of(even), (std::vector<double>{13, 13, 13, 13}));
}

// A photographed sheet's keystone tilts its lines, so their boxes stand
// taller than the type: 47 px boxes (11.28 pt, 11) over letters read at
// 10 pt give the body the letters' size and its rounding, 10.5. Letters
// that agree with the boxes within their rounding leave the boxes' size.
TEST(BodySnap, LettersReadSmallerThanTheBoxesBoundTheBody) {
  for (const auto& [letters, body] : {std::pair{10.0, 10.5}, std::pair{11.0, 11.0}, std::pair{12.0, 11.0}}) {
    std::vector<Element> els;
    for (int k = 0; k < 5; ++k) els.push_back(line("строка текста", 100, 100 + 60 * k, 1800, 147 + 60 * k, letters));
    auto page = page_of(els, 2480, 300);
    _normalize_paragraph_fonts(page);
    EXPECT_EQ(sizes_of(page), (std::vector<double>(5, body))) << letters;
  }
}

TEST(BodySnap, BandEndsAreInclusive) {
  // Median 50: 35 and 70 are exactly 0.7 and 1.4 of it, 34 and 71 just outside.
  auto edges = page_with_heights({35, 50, 50, 70});
  _normalize_paragraph_fonts(edges);
  EXPECT_EQ(sizes_of(edges), (std::vector<double>{12, 12, 12, 12}));

  auto outside = page_with_heights({34, 50, 50, 71});
  _normalize_paragraph_fonts(outside);
  EXPECT_EQ(sizes_of(outside), (std::vector<double>{30, 12, 12, 30}));
}

TEST(BodySnap, NeedsFourTextLinesAndIgnoresBlanksAndOtherKinds) {
  auto three = page_with_heights({50, 50, 50});
  three.elements.push_back(line("   \u00a0", 100, 900, 1800, 950, 30.0));
  three.elements.push_back(table_at(100, 1000, 1800, 1400));
  _normalize_paragraph_fonts(three);
  EXPECT_EQ(sizes_of(three), (std::vector<double>{30, 30, 30, 30}));

  auto four = page_with_heights({50, 50, 50, 50});
  four.elements.push_back(line("", 100, 900, 1800, 990, 30.0));
  _normalize_paragraph_fonts(four);
  EXPECT_EQ(sizes_of(four), (std::vector<double>{12, 12, 12, 12, 30}));
}

TEST(BodySnap, FlatBoxCountsAsOnePixel) {
  auto page = page_with_heights({1, 1, 1, 50});
  para_at(page, 0)->bottom = para_at(page, 0)->top - 5;  // inverted: still 1 px
  _normalize_paragraph_fonts(page);
  // Median 1 px -> 0.24 pt, held at 6; the 50 px line lies far outside.
  EXPECT_EQ(sizes_of(page), (std::vector<double>{6, 6, 6, 30}));
}

TEST(BodySnap, UnifiedLinesKeepTheirSizeButCountTowardsTheMedian) {
  auto page = page_with_heights({50, 50, 100, 100, 100});
  para_at(page, 2)->font_unified = true;
  para_at(page, 3)->font_unified = true;
  _normalize_paragraph_fonts(page);
  // Median 100 px -> 24 pt; the 50 px lines lie outside the 70..140 band.
  EXPECT_EQ(sizes_of(page), (std::vector<double>{30, 30, 30, 30, 24}));
}

TEST(BodySnap, DocumentNormalisedPageAndZeroDpi) {
  auto marked = page_with_heights({50, 50, 50, 50});
  marked.doc_normalized = true;
  _normalize_paragraph_fonts(marked);
  EXPECT_EQ(sizes_of(marked), (std::vector<double>{30, 30, 30, 30}));

  auto no_dpi = page_with_heights({50, 50, 50, 50}, 0);
  _normalize_paragraph_fonts(no_dpi);
  EXPECT_EQ(sizes_of(no_dpi), (std::vector<double>{12, 12, 12, 12}));
}

}  // namespace
}  // namespace orvanta::pagemind
