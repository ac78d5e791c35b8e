// Reading order of blocks side by side: tables printed beside each other are
// read one after the other, each with its own title.
#include "lines/column_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../positioned/page_fixtures.hpp"

namespace orvanta::pagemind {
namespace {

using sizetest::line;

std::string name_of(const Element& e) {
  if (auto p = element_as<Paragraph>(e)) return p->text;
  if (auto t = element_as<Table>(e)) return t->rows.at(0).at(0);
  return "?";
}

Element table(const std::string& name, int left, int top, int right, int bottom) {
  auto t = std::make_shared<Table>();
  t->rows = {{name}};
  t->top = top;
  t->bbox = BoxI{left, top, right, bottom};
  return t;
}

// A stock sheet at 300 dpi: a title across the page, then two blocks side by
// side, each a title over a ruled table (the right one, in the second case,
// a block of text instead), and a closing line across the page. The elements
// come in row order, the leaves in the XY-cut's reading order.
TEST(ColumnReadingOrder, TablesSideBySideAreReadEachWithItsTitle) {
  struct Case {
    const char* name;
    bool right_table;
    std::vector<std::string> order;
  };
  for (const Case& c :
       {Case{"two tables", true, {"Склад", "Остатки", "T1", "Поступления", "T2", "Итог"}},
        Case{"a table beside text", false, {"Склад", "Остатки", "Поступления", "T1", "текст", "Итог"}}}) {
    SCOPED_TRACE(c.name);
    const Element right = c.right_table ? table("T2", 1190, 360, 2370, 730)
                                         : Element(line("текст", 1190, 360, 2370, 730, 8.0));
    const std::vector<Element> rows = {line("Склад", 840, 120, 1640, 157, 8.0),
                                       line("Остатки", 120, 270, 400, 303, 8.0),
                                       line("Поступления", 1197, 271, 1593, 303, 8.0),
                                       table("T1", 114, 359, 1109, 732),
                                       right,
                                       line("Итог", 120, 808, 1496, 840, 8.0)};
    const std::vector<BoxF> leaves = {{840, 120, 1640, 157},  {120, 270, 400, 303},   {114, 359, 1109, 732},
                                      {1197, 271, 1593, 303}, {1190, 359, 2370, 733}, {120, 808, 1496, 840}};
    std::vector<std::string> got;
    for (const Element& e : column_reading_order(rows, leaves)) got.push_back(name_of(e));
    EXPECT_EQ(got, c.order);
  }
}

}  // namespace
}  // namespace orvanta::pagemind
