// New text on phone photos of the scan-like corpus: a retyped word's letters
// as high as its neighbours' and on their baseline, on paper as light as the
// paper around it, and its regular line not taken for bold, whatever the perspective, the light across the sheet, the
// faded ink and the JPEG did to the line.
#include <gtest/gtest.h>

#include "photo_page.hpp"

TEST(PhotoPage, RetypedWordMatchesItsNeighbours) {
  const auto pages = photo_page::corpus_scans();
  for (const char* name : {"contract", "lease"}) {
    const auto it = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.name == name; });
    ASSERT_NE(it, pages.end()) << name;
    const auto lines = photo_page::candidates(*it, 3);
    ASSERT_GE(lines.size(), 2u) << name;
    for (const auto& look : photo_page::looks()) {
      if (look.stray == 0) continue;  // the scan itself: the benchmark's reference row
      const photo_page::Photo ph = photo_page::photograph(*it, look);
      int measured = 0;
      for (const auto& [li, wi] : lines) {
        const auto r = photo_page::retype(*it, ph, li, wi);
        // A line that OCR does not read on so faint a photo cannot be retyped.
        if (!r.ok) continue;
        ++measured;
        SCOPED_TRACE(std::string(name) + ", " + look.name + ": " + r.word + " -> " + r.with + " in «" + r.line + "»");
        EXPECT_NEAR(r.fresh_x / r.neighbours_x, 1.0, 0.05) << r.fresh_x << " against " << r.neighbours_x;
        EXPECT_NEAR(r.baseline_off, 0.0, 2.0);
        EXPECT_FALSE(r.markup_bold);  // running text, set regular
        EXPECT_NEAR(r.paper_step, 0.0, 4.0);  // no lighter or darker box around the word
      }
      EXPECT_GE(measured, 1) << name << ", " << look.name;
    }
  }
}
