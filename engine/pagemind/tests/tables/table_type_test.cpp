// A table's type size from the letters of its cells.
#include <gtest/gtest.h>

#include "tables/table_type.hpp"

namespace orvanta::pagemind {
namespace {

TessLine line(int x0, int y0, int x1, int y1, double type_h) {
  TessLine l;
  l.bbox = {x0, y0, x1, y1};
  l.text = "1 234,50";
  l.type_h = type_h;
  return l;
}

// At 300 dpi a full line of 10-pt type is 38.3 px high (0.92 of its 41.7-px
// type). The
// page's body lines above and beside the table are no part of it; a line
// whose letters told no type, or a table of two measured lines, gives no
// size; a table measured before keeps its size.
TEST(TableType, TheMedianTypeOfTheLinesInItsBox) {
  struct Case {
    const char* what;
    std::vector<double> cell_types;  // type_h of the lines inside, one a row
    std::optional<double> before;
    bool boxed;
    std::optional<double> want;
  };
  const std::vector<Case> cases = {
      {"10-pt serif cells on a 12-pt page", {38.0, 38.9, 38.3, 60.0}, std::nullopt, true, 10.0},
      {"11-pt serif cells", {41.9, 42.3, 42.6}, std::nullopt, true, 11.0},
      {"8-pt cells", {30.4, 30.9, 30.7}, std::nullopt, true, 8.0},
      // a small photo's cells read below the smallest size written: the
      // sheet it is written on scales them up, so the size is kept as read
      {"4-pt cells of a small photo", {15.2, 15.4, 15.3}, std::nullopt, true, 4.0},
      {"two measured lines", {38.3, 0.0, 38.3}, std::nullopt, true, std::nullopt},
      {"measured before", {38.3, 38.3, 38.3}, 7.0, true, 7.0},
      {"no box", {38.3, 38.3, 38.3}, std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = std::make_shared<Table>();
    t->rows = {{"a", "b"}};
    if (c.boxed) t->bbox = BoxI{300, 1000, 2000, 1600};
    t->font_pt = c.before;
    std::vector<TessLine> lines = {line(300, 300, 2000, 350, 46.0), line(2100, 1100, 2400, 1150, 46.0),
                                   line(300, 1700, 2000, 1750, 46.0)};
    for (size_t i = 0; i < c.cell_types.size(); ++i) {
      const int y = 1050 + 100 * static_cast<int>(i);
      lines.push_back(line(320, y, 1900, y + 40, c.cell_types[i]));
    }
    _measure_table_types({t}, lines, 300);
    EXPECT_EQ(t->font_pt, c.want) << c.what;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
