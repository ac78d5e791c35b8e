// Keeping pictures, attaching them to tables, and side picture slabs.
#include <gtest/gtest.h>

#include "bands/bands.hpp"
#include "support.hpp"

namespace orvanta::pagemind {
namespace {

using namespace testing;

TEST(KeepPicture, AreaAndCoveredLines) {
  auto page = page_of(2480, 3508, {});
  // Threshold 8699.84 px^2.
  EXPECT_FALSE(_band_keep_picture(*pic_at(0, 0, 93, 93), page));
  EXPECT_TRUE(_band_keep_picture(*pic_at(0, 0, 94, 93), page));
  EXPECT_FALSE(_band_keep_picture(*pic_at(0, 0, 0, 500), page));
  // Unknown size: 2000 x 2800, threshold 5600 exactly kept.
  auto unknown = page_of(0, 0, {});
  EXPECT_TRUE(_band_keep_picture(*pic_at(0, 0, 80, 70), unknown));
  EXPECT_FALSE(_band_keep_picture(*pic_at(0, 0, 79, 70), unknown));

  auto pic = pic_at(100, 100, 400, 400);  // box 100..500
  std::vector<Element> els{para_at(100, 100, 200, 120), para_at(300, 480, 700, 520)};  // centres (150,110), (500,500)
  els.push_back(para_at(0, 0, 50, 20));                                            // outside
  els.push_back(para_at(200, 200, 300, 220, "   "));                              // blank, not counted
  els.push_back(table_at(200, 300, 300, 320));
  page.elements = els;
  EXPECT_TRUE(_band_keep_picture(*pic, page));
  page.elements.push_back(para_at(200, 250, 300, 270));
  EXPECT_FALSE(_band_keep_picture(*pic, page));
}

// A photograph on which the page pass read a few specks as lines is kept: it
// was dropped whole, and with it half a photo page. Lines holding a word of
// three letters or digits still count, numbers too.
TEST(KeepPicture, SpecksReadOnAPhotographAreNoLinesItCovers) {
  struct Case {
    std::vector<std::string> lines;
    bool kept;
  };
  const Case cases[] = {
      {{"a", "5\n“4", "i 1", "q 4 n", "- a", "тч *"}, true},
      {{"a", "i 1", "Phone"}, true},
      {{"a", "i 1", "Phone", "тч *", "Fax", "Дата"}, false},
      {{"12", "125", "1 634 317,25", "2026"}, false},
  };
  for (const Case& c : cases) {
    auto page = page_of(1600, 1600, {});
    auto pic = pic_at(0, 0, 740, 1600);
    page.elements.push_back(pic);
    int y = 100;
    for (const auto& t : c.lines) {
      page.elements.push_back(para_at(100, y, 300, y + 80, t));
      y += 80;
    }
    EXPECT_EQ(_band_keep_picture(*pic, page), c.kept) << c.lines.back();
  }
}

TEST(EdgeIndex, EdgesAndProportionalSplit) {
  const std::vector<double> e{0, 100, 200, 300};
  EXPECT_EQ(_edge_index(e, 100, 3, 0, 300), 1);
  EXPECT_EQ(_edge_index(e, 300, 3, 0, 300), 2);
  EXPECT_EQ(_edge_index(e, -5, 3, 0, 300), 0);
  EXPECT_EQ(_edge_index(e, 150, 3, 0, 300), 1);
  EXPECT_EQ(_edge_index(std::nullopt, 350, 4, 100, 500), 2);
  EXPECT_EQ(_edge_index(std::nullopt, 500, 4, 100, 500), 3);
  EXPECT_EQ(_edge_index(std::nullopt, 50, 4, 100, 500), 0);
  EXPECT_EQ(_edge_index(std::nullopt, 350, 4, 100, 100), 0);
  EXPECT_EQ(_edge_index(e, 350, 4, 100, 500), 2);  // length is not n + 1: split
}

TEST(AttachPictures, IntoFirstFramingTableCell) {
  auto pic_free = pic_at(0, 0, 100, 100);
  auto page = page_of(2480, 3508, {pic_free});
  _attach_pictures_to_tables(page);
  EXPECT_EQ(page.elements.size(), 1u);

  auto t1 = table_at(1000, 1000, 1400, 1400, 2, 2);
  t1->row_edges = std::vector<double>{1000, 1100, 1400};
  auto t2 = table_at(900, 900, 1500, 1500, 1, 1);
  auto on_edge = pic_at(1350, 1350, 100, 100);  // centre (1400, 1400): on t1's frame
  auto inside = pic_at(1150, 1000, 100, 100);   // centre (1200, 1050)
  auto second = pic_at(1150, 1010, 100, 100);
  auto para = para_at(0, 0, 10, 10);
  page.elements = {para, inside, t1, on_edge, t2, second, pic_free};
  _attach_pictures_to_tables(page);
  ASSERT_EQ(page.elements.size(), 4u);  // para, t1, t2, free picture
  ASSERT_TRUE(t1->cell_pics);
  ASSERT_EQ(t1->cell_pics->size(), 3u);
  EXPECT_EQ((*t1->cell_pics)[0].picture, inside);
  EXPECT_EQ((*t1->cell_pics)[0].row, 0);
  EXPECT_EQ((*t1->cell_pics)[0].col, 1);
  EXPECT_EQ((*t1->cell_pics)[1].row, 1);
  EXPECT_EQ((*t1->cell_pics)[1].col, 1);
  EXPECT_EQ((*t1->cell_pics)[2].picture, second);
  EXPECT_FALSE(t2->cell_pics);
  // A second call changes nothing further.
  _attach_pictures_to_tables(page);
  EXPECT_EQ(t1->cell_pics->size(), 3u);
}

std::vector<Element> steps(int left, int right, int n, int top = 100, int h = 40, int pitch = 60) {
  std::vector<Element> out;
  for (int i = 0; i < n; ++i) out.push_back(para_at(left, top + i * pitch, right, top + i * pitch + h, "Шаг"));
  return out;
}

TEST(SidePictureSlabs, PictureRightOrLeftOfTheSteps) {
  for (bool right : {true, false}) {
    auto lines = steps(right ? 100 : 1300, right ? 1000 : 1900, 5);
    auto pic = pic_at(right ? 1100 : 200, 100, 300, 280);  // 100..380 covers rows 120..360
    auto after = para_at(100, 900, 1000, 940, "Дальше");
    auto els = lines;
    els.push_back(pic);
    els.push_back(after);
    auto page = page_of(2000, 2800, els);
    _side_picture_slabs(page);
    ASSERT_EQ(page.elements.size(), 2u);
    auto t = element_as<Table>(page.elements[0]);
    ASSERT_TRUE(t);
    EXPECT_EQ(element_as<Paragraph>(page.elements[1]), after);
    EXPECT_EQ(t->n_rows(), 5);
    EXPECT_TRUE(t->borderless);
    const int text_col = right ? 0 : 1, pic_col = right ? 1 : 0;
    EXPECT_EQ(t->merge_col, pic_col);
    ASSERT_TRUE(t->cell_pics);
    EXPECT_EQ((*t->cell_pics)[0].picture, pic);
    EXPECT_EQ((*t->cell_pics)[0].row, 0);
    EXPECT_EQ((*t->cell_pics)[0].col, pic_col);
    EXPECT_EQ((*t->cell_paras)[std::make_pair(4, text_col)][0], element_as<Paragraph>(lines[4]));
    if (right) {
      EXPECT_EQ(*t->col_edges, (std::vector<double>{100, 1100, 1400}));
      EXPECT_EQ(*t->bbox, (BoxI{100, 100, 1400, 380}));
    } else {
      EXPECT_EQ(*t->col_edges, (std::vector<double>{200, 500, 1900}));
    }
  }
}

TEST(SidePictureSlabs, SkippedPictures) {
  // Reference height 40: 99 px skipped, 100 px examined.
  auto short_pic = pic_at(1100, 100, 300, 99);
  auto page = page_of(2000, 2800, steps(100, 1000, 3));
  page.elements.push_back(short_pic);
  _side_picture_slabs(page);
  EXPECT_EQ(page.elements.size(), 4u);
  auto ok_pic = pic_at(1100, 100, 300, 100);  // rows at 120, 180 qualify
  page = page_of(2000, 2800, steps(100, 1000, 3));
  page.elements.push_back(ok_pic);
  _side_picture_slabs(page);
  EXPECT_EQ(page.elements.size(), 2u);
  // A line that reaches past the picture's left edge fails both sides.
  page = page_of(2000, 2800, steps(100, 1150, 5));
  page.elements.push_back(pic_at(1100, 100, 300, 280));
  _side_picture_slabs(page);
  EXPECT_EQ(page.elements.size(), 6u);
  // Another picture in a slab row skips it.
  page = page_of(2000, 2800, steps(100, 1000, 5));
  page.elements.push_back(pic_at(1100, 100, 300, 280));
  page.elements.push_back(pic_at(1500, 110, 30, 30));
  _side_picture_slabs(page);
  EXPECT_EQ(page.elements.size(), 7u);
  // One text line only: nothing changes.
  page = page_of(2000, 2800, steps(100, 1000, 1));
  page.elements.push_back(pic_at(1100, 100, 300, 280));
  _side_picture_slabs(page);
  EXPECT_EQ(page.elements.size(), 2u);
}

TEST(SidePictureSlabs, RowMiddleOnTheEdgeAndTallerFirst) {
  // Row middles 120, 180, 240; a picture from 120 to 240 takes all three.
  auto page = page_of(2000, 2800, steps(100, 1000, 3));
  auto pic = pic_at(1100, 120, 300, 120);
  page.elements.push_back(pic);
  _side_picture_slabs(page);
  ASSERT_EQ(page.elements.size(), 1u);
  EXPECT_EQ(element_as<Table>(page.elements[0])->n_rows(), 3);
  EXPECT_EQ(element_as<Table>(page.elements[0])->top, 100);  // the first line's top
  // One pixel further down, the first row's middle lies outside.
  page = page_of(2000, 2800, steps(100, 1000, 3));
  page.elements.push_back(pic_at(1100, 121, 300, 120));
  _side_picture_slabs(page);
  ASSERT_EQ(page.elements.size(), 2u);
  EXPECT_EQ(element_as<Table>(page.elements[1])->n_rows(), 2);
}

}  // namespace
}  // namespace orvanta::pagemind
