// Detected tables against the bordered grids of the page, and the prose
// vetoes that a grid under a table lifts.
#include <gtest/gtest.h>

#include "../tables/page_fixtures.hpp"
#include "grids/grids.hpp"
#include "pipeline/grid_reconcile.hpp"
#include "pipeline/page_state.hpp"

namespace orvanta::pagemind {
namespace {

// A grid over `box` with `rows` x `cols` evenly spaced cells.
RuledGrid grid(BoxI box, int rows, int cols, bool wavy = false) {
  RuledGrid g;
  g.box = box;
  g.wavy = wavy;
  for (int r = 0; r <= rows; ++r) g.edges.row_edges.push_back(box[1] + (box[3] - box[1]) * r / rows);
  for (int c = 0; c <= cols; ++c) g.edges.col_edges.push_back(box[0] + (box[2] - box[0]) * c / cols);
  return g;
}

// A detected table with `cols` cells in its one row (0: a geometry table).
TablePtr table(int cols) {
  auto t = std::make_shared<Table>();
  if (cols > 0) t->rows = {std::vector<std::string>(static_cast<size_t>(cols), "x")};
  return t;
}

struct Det {
  BoxI box;
  int cols;
};

std::vector<BoxI> kept(const std::vector<Det>& dets, const std::vector<RuledGrid>& grids) {
  DetectedTables d;
  for (const auto& x : dets) {
    d.tables.push_back(table(x.cols));
    d.boxes.push_back(x.box);
    d.grids.push_back(GridEdges{{x.box[1], x.box[3]}, {x.box[0], x.box[2]}});
  }
  _reconcile_with_grids(d, grids);
  EXPECT_EQ(d.tables.size(), d.boxes.size());
  EXPECT_EQ(d.grids.size(), d.boxes.size());
  for (size_t i = 0; i < d.boxes.size(); ++i) EXPECT_EQ(d.grids[i]->col_edges.front(), d.boxes[i][0]);
  return d.boxes;
}

TEST(GridReconcile, TheDrawnGridWins) {
  const RuledGrid g4 = grid({100, 1000, 1100, 1600}, 5, 4);
  const BoxI whole{100, 1000, 1100, 1600};
  struct Case {
    const char* name;
    std::vector<Det> dets;
    std::vector<RuledGrid> grids;
    std::vector<BoxI> want;
  };
  const std::vector<Case> cases = {
      {"no grids: untouched", {{whole, 0}, {{0, 0, 50, 50}, 2}}, {}, {whole, {0, 0, 50, 50}}},
      {"one slice with the grid's columns: kept", {{whole, 4}}, {g4}, {whole}},
      {"fewer columns than the grid: dropped", {{whole, 3}}, {g4}, {}},
      {"geometry table on a grid: dropped", {{{500, 1100, 700, 1200}, 0}}, {g4}, {}},
      {"two stacked slices: both dropped", {{{100, 1000, 1000, 1300}, 4}, {{100, 1300, 1000, 1600}, 4}}, {g4}, {}},
      {"narrow table is no slice", {{{500, 1100, 700, 1200}, 4}}, {g4}, {{500, 1100, 700, 1200}}},
      {"touching from above: no overlap", {{{100, 400, 1100, 1000}, 3}}, {g4}, {{100, 400, 1100, 1000}}},
      {"centre on the grid's edge counts", {{{1000, 1100, 1200, 1200}, 3}}, {g4}, {}},
      {"far above a straight grid: kept", {{{100, 100, 1100, 1600}, 4}}, {g4}, {{100, 100, 1100, 1600}}},
      {"1.5 rows above a bent grid: dropped",
       {{{100, 850, 1100, 1600}, 4}},
       {grid({100, 1000, 1100, 1600}, 6, 4, true)},
       {}},
      {"less than 1.5 rows above a bent grid: kept",
       {{{100, 851, 1100, 1600}, 4}},
       {grid({100, 1000, 1100, 1600}, 6, 4, true)},
       {{100, 851, 1100, 1600}}},
  };
  for (const auto& c : cases) EXPECT_EQ(kept(c.dets, c.grids), c.want) << c.name;
}

// A paragraph the table search split into a table (its prose in one column)
// is vetoed on a page without drawn grids; a drawn grid elsewhere on the page
// (another table, a photographed sheet's edges) must not shield it, while a
// grid under it still does.
TEST(AssembleTables, AGridShieldsOnlyTheTablesOnIt) {
  const std::string prose = "the report covers the annual figures of our northern branch and shows growth";
  auto split_paragraph = [&] {
    auto t = std::make_shared<Table>();
    t->rows = {{prose, "12"}, {prose, "7"}, {prose, ""}};
    return t;
  };
  struct Case {
    const char* name;
    std::vector<RuledGrid> grids;
    bool kept;
  };
  const BoxI box{200, 300, 2200, 600};
  const Case cases[] = {
      {"no grid on the page", {}, false},
      {"a grid elsewhere", {grid({200, 2000, 2200, 2600}, 4, 3)}, false},
      {"a grid under it", {grid({180, 280, 2220, 620}, 3, 2)}, true},
  };
  for (const auto& c : cases) {
    pipeline::PageState s;
    s.dpi = 300;
    pipeline::set_page_color(s, cv::Mat(3508, 2480, CV_8UC3, cv::Scalar(255, 255, 255)));
    s.strong_grids = c.grids;
    s.tables = {split_paragraph()};
    s.tboxes = {box};
    s.grids = {std::nullopt};
    pipeline::assemble_tables(s);
    const bool has_table = std::any_of(s.elements.begin(), s.elements.end(),
                                       [](const Element& e) { return element_as<Table>(e) != nullptr; });
    EXPECT_EQ(has_table, c.kept) << c.name;
  }
}

// One line of running text that the table search cut into two rows (on a
// photo the line is slanted, so its words sit at two heights) comes back as
// text: the box is hardly taller than the line, so the stems of its letters
// are half the box tall, yet they are no rules. The same line between drawn
// rules that run past its letters is still a table.
TEST(AssembleTables, OneLineOfTextCutIntoRowsIsNoTable) {
  for (const bool ruled : {false, true}) {
    fixtures::Page page;
    const int right = fixtures::put_text(page, "the old bridge held while the flood kept rising through the night", 300, 500);
    int top = page.words.front().box[1], bottom = page.words.front().box[3];
    for (const TessWord& w : page.words) {
      top = std::min(top, w.box[1]);
      bottom = std::max(bottom, w.box[3]);
    }
    const BoxI box{290, top - 5, right, bottom + 5};
    if (ruled) {
      for (const int x : {box[0], 900, 1500, box[2]}) fixtures::rule(page, x, box[1], x, box[3]);
      fixtures::rule(page, box[0], box[1], box[2], box[1]);
      fixtures::rule(page, box[0], box[3], box[2], box[3]);
    }
    pipeline::PageState s;
    s.dpi = 300;
    pipeline::set_page_color(s, page.rgb);
    s.tess_word_tuples = page.words;
    auto t = std::make_shared<Table>();
    t->rows = {{"the old", "bridge held while", "the flood kept"}, {"", "rising through", "the night"}};
    s.tables = {t};
    s.tboxes = {box};
    s.grids = {std::nullopt};
    pipeline::assemble_tables(s);
    const bool has_table = std::any_of(s.elements.begin(), s.elements.end(),
                                       [](const Element& e) { return element_as<Table>(e) != nullptr; });
    EXPECT_EQ(has_table, ruled) << (ruled ? "between rules" : "the line alone");
  }
}


// One region of the page is stored once. A drawn grid over a region that a
// kept table already holds (its centre outside that table, whose box the
// table search cut short) adds no second table; a grid beside it does. The
// same holds for the fallback finder, which reads the same ruled table.
TEST(AddGridTables, ARegionIsStoredOnce) {
  struct Case {
    const char* name;
    BoxI kept;  // the table already accepted
    int added;
  };
  const BoxI table{200, 300, 2200, 1100};
  const Case cases[] = {
      {"the lower rows of the same table", {200, 750, 2200, 1100}, 0},
      {"a table beside it", {200, 1400, 2200, 1800}, 1},
  };
  for (const auto& c : cases) {
    fixtures::Page page;
    for (int y = table[1]; y <= table[3]; y += 100) fixtures::rule(page, table[0], y, table[2], y);
    for (int x = table[0]; x <= table[2]; x += 400) fixtures::rule(page, x, table[1], x, table[3]);
    for (int y = table[1]; y < table[3]; y += 100)
      for (int x = table[0]; x < table[2]; x += 400) fixtures::put_text(page, "Cell", x + 40, y + 70);
    pipeline::PageState s;
    s.dpi = 300;
    s.engine = "tesseract";
    pipeline::set_page_color(s, page.rgb);
    s.tess_word_tuples = page.words;
    s.strong_grids = _detect_bordered_grid(page.rgb);
    ASSERT_EQ(s.strong_grids.size(), 1u);
    s.real_boxes = {c.kept};
    pipeline::add_grid_tables(s);
    const auto n = std::count_if(s.elements.begin(), s.elements.end(),
                                 [](const Element& e) { return element_as<Table>(e) != nullptr; });
    EXPECT_EQ(n, c.added) << c.name;
  }
}

// Lines of text side by side that line up like cells stay lines when no
// rule divides their rows: a form's header block in a frame of rules (the
// status box beside it behind a rule), or the halves of a signature block
// with a rule between them. The same columns under drawn rows are a table.
TEST(AssembleTables, LinesInPanesAreNoTable) {
  struct Case {
    const char* name;
    bool frame, rows_ruled;
    bool table;
  };
  const Case cases[] = {{"a frame", true, false, false},
                        {"a rule between panes", false, false, false},
                        {"ruled rows", true, true, true}};
  for (const Case& c : cases) {
    fixtures::Page page;
    const BoxI frame{200, 300, 2200, 1000};
    if (c.frame) {
      fixtures::rule(page, frame[0], frame[1], frame[2], frame[1]);
      fixtures::rule(page, frame[0], frame[3], frame[2], frame[3]);
      fixtures::rule(page, frame[0], frame[1], frame[0], frame[3]);
      fixtures::rule(page, frame[2], frame[1], frame[2], frame[3]);
    }
    fixtures::rule(page, 700, frame[1], 700, frame[3]);
    const char* left[] = {"Status: 1", "", "1 - invoice", "2 - act"};
    const char* right[] = {"Seller: Alfa Ltd", "Address: Moscow, Lenin st. 1", "Buyer: Beta Ltd",
                           "Currency: rouble, 643"};
    for (int r = 0; r < 4; ++r) {
      const int y = frame[1] + 120 + 150 * r;
      if (*left[r]) fixtures::put_text(page, left[r], 240, y);
      fixtures::put_text(page, right[r], 740, y);
      if (c.rows_ruled && r > 0) fixtures::rule(page, frame[0], y - 100, frame[2], y - 100);
    }
    pipeline::PageState s;
    s.dpi = 300;
    s.engine = "tesseract";
    pipeline::set_page_color(s, page.rgb);
    s.tess_word_tuples = page.words;
    s.strong_grids = _detect_bordered_grid(page.rgb, &s.frames);
    auto t = std::make_shared<Table>();
    s.tables = {t};
    s.tboxes = {{230, 330, 1900, 970}};
    s.grids = {GridEdges{{330, 490, 640, 790, 970}, {230, 700, 1900}}};
    pipeline::assemble_tables(s);
    const bool has_table = std::any_of(s.elements.begin(), s.elements.end(),
                                       [](const Element& e) { return element_as<Table>(e) != nullptr; });
    EXPECT_EQ(has_table, c.table) << c.name;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
