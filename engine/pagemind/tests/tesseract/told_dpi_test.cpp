// The resolution a page's Tesseract runs are told, from what the page says
// and what its letters show.
#include <gtest/gtest.h>

#include "tesseract/told_dpi.hpp"

namespace orvanta::pagemind {
namespace {

TEST(ToldDpi, ThePageResolutionStandsUnlessItsLettersShowMuchLessThenTesseractsLowest) {
  struct Case {
    int dpi;
    double char_h;
    int told;
  };
  const Case cases[] = {
      {300, 25, 300},  // body type of a 300-dpi scan
      {300, 16, 300},  // small type, within the share
      {300, 14, 70},   // a phone photo stated at the working resolution
      {450, 10, 105},  // a small picture enlarged by half: half again as much
      {300, 3, 70},    // tiny letters alike
      {150, 3, 70},    // a reduced picture: never below what Tesseract believes
      {96, 8, 96},     // a screen picture's own resolution, its letters agreeing
      {300, 0, 300},   // letters not known
      {0, 10, 0},      // resolution not known
  };
  for (const Case& c : cases) EXPECT_EQ(_told_dpi(c.dpi, c.char_h), c.told) << c.dpi << " " << c.char_h;
}

}  // namespace
}  // namespace orvanta::pagemind
