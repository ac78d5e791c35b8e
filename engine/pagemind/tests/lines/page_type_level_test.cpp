#include <gtest/gtest.h>

#include <string>

#include "lines/page_type_level.hpp"

namespace orvanta::pagemind {
namespace {

TessLine line_at(int top, double type_h, const std::string& text) {
  TessLine ln;
  ln.bbox = {300, top, 2000, top + 40};
  ln.text = text;
  ln.type_h = type_h;
  ln.h = 32;
  return ln;
}

// A photo taken at a slant: body lines read 41.5 at the top of the sheet and
// 45.3 at its foot. A section head in the body's type near the foot (45.9,
// a point over the page's body once rounded) and a body line there take the
// page's type; a title, a head set larger than the lines around it (a 13-pt
// head over 12-pt text, 8 % larger) and a block of notes in smaller type
// keep their own.
TEST(PageTypeLevel, LinesReadAsTheTypeAroundThemTakeThePagesType) {
  std::vector<TessLine> lines;
  lines.push_back(line_at(100, 62.8, "ДОГОВОР № 17/26"));
  for (int i = 0; i < 12; ++i) lines.push_back(line_at(300 + 60 * i, 41.5 + 0.33 * i, "слова строки договора"));
  lines.push_back(line_at(1030, 45.9, "4. ОТВЕТСТВЕННОСТЬ СТОРОН"));
  lines.push_back(line_at(1090, 45.3, "4.1. За просрочку оплаты"));
  lines.push_back(line_at(1150, 45.3, "суммы за каждый день"));
  lines.push_back(line_at(1210, 49.0, "5. ПОДПИСИ"));
  for (int i = 0; i < 6; ++i) lines.push_back(line_at(1400 + 40 * i, 33.0, "мелкие слова примечания"));
  std::vector<double> before;
  for (const TessLine& l : lines) before.push_back(l.type_h);
  _level_page_types(lines);
  const double page = lines[6].type_h;  // a body line in the middle of the sheet
  EXPECT_NEAR(page, 43.0, 1.0);
  EXPECT_DOUBLE_EQ(lines[0].type_h, 62.8) << "title";
  EXPECT_DOUBLE_EQ(lines[1].type_h, page) << "top body line";
  EXPECT_DOUBLE_EQ(lines[13].type_h, page) << "head in the body's type near the foot";
  EXPECT_DOUBLE_EQ(lines[14].type_h, page) << "body line near the foot";
  EXPECT_DOUBLE_EQ(lines[16].type_h, 49.0) << "head larger than the lines around it";
  for (size_t i = 17; i < lines.size(); ++i) EXPECT_DOUBLE_EQ(lines[i].type_h, 33.0) << "notes";

  // Too few body lines to tell a page's type: nothing changes.
  std::vector<TessLine> few(lines.begin(), lines.begin() + 4);
  for (size_t i = 0; i < few.size(); ++i) few[i].type_h = before[i];
  _level_page_types(few);
  for (size_t i = 0; i < few.size(); ++i) EXPECT_DOUBLE_EQ(few[i].type_h, before[i]);
}

}  // namespace
}  // namespace orvanta::pagemind
