// The copy one export works on: records copied once, identities kept.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

TEST(ExportCopy, EachRecordOnceAndSharedRecordsStayShared) {
  auto p = std::make_shared<Paragraph>();
  p->text = "в ячейке и на странице";
  auto pic = std::make_shared<Picture>();
  pic->image = cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  auto t = std::make_shared<Table>();
  t->rows = {{"a"}};
  t->cell_paras.emplace();
  (*t->cell_paras)[{0, 0}] = {p};
  t->cell_pics = std::vector<CellPicture>{{0, 0, pic}};
  LayoutPage a, b;
  // The paragraph and the picture can each be reached twice, from the page and from a table cell,
  // and the table stands on both pages. One copy per path would split them, and a change made
  // through one path would not show through the other.
  a.elements = {p, t, pic};
  b.elements = {t};
  const std::vector<LayoutPage> pages{a, b};
  auto copy = _copy_pages(pages);
  auto cp = element_as<Paragraph>(copy[0].elements[0]);
  auto ct = element_as<Table>(copy[0].elements[1]);
  auto cpic = element_as<Picture>(copy[0].elements[2]);
  EXPECT_NE(cp, p);
  EXPECT_NE(ct, t);
  EXPECT_NE(cpic, pic);
  EXPECT_EQ(element_as<Table>(copy[1].elements[0]), ct);
  EXPECT_EQ((*ct->cell_paras)[std::make_pair(0, 0)][0], cp);
  EXPECT_EQ((*ct->cell_pics)[0].picture, cpic);
  // Copying a cv::Mat shares its buffer, so the text and rows below can be changed freely, but
  // drawing into the copied image would alter the source.
  EXPECT_EQ(cpic->image.data, pic->image.data);  // pixels shared
  cp->text = "изменено";
  ct->rows[0][0] = "b";
  EXPECT_EQ(p->text, "в ячейке и на странице");
  EXPECT_EQ(t->rows[0][0], "a");
}

}  // namespace
}  // namespace orvanta::pagemind
