// The resolution a page's Tesseract runs are told, from what the page says
// and what its letters show.
#include <gtest/gtest.h>

#include "tesseract/told_dpi.hpp"

namespace orvanta::pagemind {
namespace {

TEST(ToldDpi, ThePageResolutionStandsUnlessItsLettersShowMuchLess) {
  struct Case {
    int dpi;
    double char_h;
    int told;
  };
  const Case cases[] = {
      {300, 25, 300},  // body type of a 300-dpi scan
      {300, 16, 300},  // small type, within the share
      {300, 14, 210},  // a picture stated at the working resolution, its letters coarser
      {450, 10, 150},
      {300, 3, 70},    // tiny letters: never below what Tesseract believes
      {150, 3, 70},    // a reduced picture: never below what Tesseract believes
      {96, 8, 96},     // a screen picture's own resolution, its letters agreeing
      {300, 0, 300},   // letters not known
      {0, 10, 0},      // resolution not known
  };
  for (const Case& c : cases) EXPECT_EQ(_told_dpi(c.dpi, c.char_h), c.told) << c.dpi << " " << c.char_h;
}

TEST(ToldDpi, ACameraPhotoIsToldTesseractsLowestAtItsFilesSize) {
  EXPECT_EQ(_camera_told_dpi(300), 70);
  EXPECT_EQ(_camera_told_dpi(450), 105);  // a small photo enlarged by half
  EXPECT_EQ(_camera_told_dpi(150), 70);   // a reduced one: never below the lowest
  // Its letters never raise or lower it again.
  EXPECT_EQ(_told_dpi(_camera_told_dpi(300), 14), 70);
}

}  // namespace
}  // namespace orvanta::pagemind
