// Lines of a form's tables, whose boxes took in the cells' rules: the rules
// are no letters, so a line's size is its letters'. On the corpus's delivery
// note a row of column numbers and rows of sums were sized at a point or two,
// from the band of a rule's rows.
#include <gtest/gtest.h>

#include "photo_page.hpp"

TEST(TableCell, RulesInTheBoxDoNotSizeTheLine) {
  const auto pages = photo_page::corpus_scans();
  const auto page = std::find_if(pages.begin(), pages.end(), [](const auto& p) { return p.name == "torg12"; });
  ASSERT_NE(page, pages.end());
  fixtures::TempDir tmp;
  const auto b = fixtures::inkpatch({"boxes", page->image.string(), (tmp.path / "m").string(), "0", "4096", "rus"});
  ASSERT_EQ(b.status, 0) << b.err;
  const auto markup = orvanta::inkpatch::Json::parse(fixtures::read_text(tmp.path / "m" / "p0.json"));
  std::vector<double> sizes;
  for (const auto& box : markup.at("boxes")) sizes.push_back(box.at("pt").get<double>());
  ASSERT_GE(sizes.size(), 20u);
  std::vector<double> sorted = sizes;
  std::sort(sorted.begin(), sorted.end());
  const double typical = sorted[sorted.size() / 2];
  // The form's type runs from its small print to its title: nothing on it
  // is set at half its typical size.
  for (const auto& box : markup.at("boxes"))
    EXPECT_GT(box.at("pt").get<double>(), typical / 2) << box.at("text") << " against " << typical;
}
