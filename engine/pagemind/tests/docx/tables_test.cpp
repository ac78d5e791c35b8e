// Ordinary tables and compact positioned tables.
#include <cmath>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "docx/blocks.hpp"
#include "metrics/text_metrics.hpp"
#include "orvanta/layout/constants.hpp"
#include "test_support.hpp"

namespace orvanta::pagemind {
namespace {

using testing::child_names;
using testing::ScopedEnv;

Table table_of(std::vector<std::vector<std::string>> rows) {
  Table t;
  t.rows = std::move(rows);
  return t;
}

std::string grid_picture(const docx::Table& t) {
  std::string out;
  std::vector<pugi::xml_node> seen;
  for (int r = 0; r < t.row_count(); ++r) {
    for (int c = 0; c < t.column_count(); ++c) {
      const auto n = t.cell(r, c).node();
      auto it = std::find(seen.begin(), seen.end(), n);
      if (it == seen.end()) seen.push_back(n), it = seen.end() - 1;
      out.push_back(static_cast<char>('a' + (it - seen.begin())));
    }
    out.push_back('/');
  }
  return out;
}

PicturePtr pic(int w, int h, int dpi) {
  auto p = std::make_shared<Picture>();
  p->image = cv::Mat(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
  p->dpi = dpi;
  return p;
}

double picture_width_in(const docx::Cell& cell) {
  const auto e = cell.node().select_node(".//wp:extent").node();
  return e.attribute("cx").as_double() / 914400.0;
}

TEST(DocxOrdinaryTable, EmptyRecordsWriteNothing) {
  const ExportContext ctx;
  docx::Document doc;
  const std::string before = testing::xml_of(doc.body_element());
  EXPECT_FALSE(_render_table(ctx, doc.body(), table_of({})));
  EXPECT_FALSE(_render_table(ctx, doc.body(), table_of({{}, {}})));
  EXPECT_EQ(testing::xml_of(doc.body_element()), before);
}

TEST(DocxOrdinaryTable, CellsStyleAndSeparators) {
  const ExportContext ctx;
  docx::Document doc;
  doc.add_paragraph("before");
  auto t = *_render_table(ctx, doc.body(), table_of({{"a", "b", "c"}, {"d"}, {"e", std::string("f\x01") + "\tg\nh"}}));
  EXPECT_EQ(t.row_count(), 3);
  EXPECT_EQ(t.column_count(), 3);
  EXPECT_EQ(t.cell(1, 0).text(), "d");
  EXPECT_EQ(t.cell(1, 2).text(), "");
  EXPECT_EQ(t.cell(2, 1).text(), "f\tg\nh");
  EXPECT_EQ(t.style_id(), "TableGrid");
  // A body ending with a paragraph gets no separator before the first table;
  // the second table gets exactly one empty paragraph with zero spacing.
  _render_table(ctx, doc.body(), table_of({{"x"}}));
  EXPECT_EQ(child_names(doc.body_element()),
            (std::vector<std::string>{"w:p", "w:tbl", "w:p", "w:tbl", "w:sectPr"}));
  auto sep = doc.body().paragraphs()[1];
  EXPECT_FALSE(sep.has_runs());
  EXPECT_STREQ(sep.pPr().child("w:spacing").attribute("w:before").value(), "0");
  EXPECT_STREQ(sep.pPr().child("w:spacing").attribute("w:after").value(), "0");
  // Borderless records lose the style and every border.
  auto plain = table_of({{"p"}});
  plain.borderless = true;
  auto bt = *_render_table(ctx, doc.body(), plain);
  EXPECT_EQ(bt.style_id(), "");
  EXPECT_TRUE(bt.tblPr().child("w:tblBorders"));
}

TEST(DocxOrdinaryTable, GeometryWidthsFromTheScan) {
  const ExportContext ctx;
  struct Case {
    int n;
    std::vector<double> edges;
    std::vector<long> twips;  // empty: no widths set
  } cases[] = {
      {2, {0, 100, 1000}, {1152, 8021}},           // 0.8 and 5.57 in
      {3, {0, 50, 100, 1000}, {1152, 1152, 6638}},  // 0.8, 0.8, 4.61 in
      {3, {0, 100, 200, 300}, {2981, 2981, 2980}},  // 2.07 in each, rounded as they add up to 6.21 in
      {3, {0, 100, 200}, {}},                       // one edge too few
      {3, {0, 100, 200, 300, 400}, {}},             // one too many
      {3, {300, 200, 100, 0}, {}},                  // last edge not beyond the first
      {6, {0, 1, 2, 3, 4, 5, 6}, {}},               // six columns never fit the least widths
  };
  for (const auto& c : cases) {
    docx::Document doc;
    const int n = c.n;
    Table t;
    t.rows = {std::vector<std::string>(n, "x")};
    t.col_edges = c.edges;
    auto tbl = *_render_table(ctx, doc.body(), t, 0.0);  // 0 counts as no text width
    if (c.twips.empty()) {
      EXPECT_FALSE(tbl.tblPr().child("w:tblLayout")) << c.edges.size();
      continue;
    }
    EXPECT_STREQ(tbl.tblPr().child("w:tblLayout").attribute("w:type").value(), "fixed");
    for (size_t i = 0; i < c.twips.size(); ++i)
      EXPECT_EQ(tbl.cell(0, static_cast<int>(i)).width_twips(), c.twips[i]) << i;
  }
}

TEST(DocxOrdinaryTable, TextWidthGivesFixedGridFromContent) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  ExportContext ctx;
  ctx.body_pt_for_styles = 2.0 / 0.52;
  docx::Document doc;
  auto t = table_of({{"", "", ""}});
  t.col_edges = std::vector<double>{0, 400, 300, 1000};
  auto tbl = *_render_table(ctx, doc.body(), t, 6.0);
  std::vector<long> grid;
  for (auto g : tbl.tblGrid().children("w:gridCol")) grid.push_back(g.attribute("w:w").as_llong());
  EXPECT_EQ(grid, (std::vector<long>{3038, 317, 5285}));
  EXPECT_EQ(tbl.cell(0, 1).width_twips(), 317);
}

TEST(DocxOrdinaryTable, SpansAndMergedColumn) {
  const ExportContext ctx;
  docx::Document doc;
  auto t = table_of({{"a", "b", "c"}, {"d", "e", "f"}});
  t.h_spans = std::vector<Span>{{0, 1, 1}, {0, 2, 1}, {0, 0, 3}, {2, 0, 1}, {0, 0, 2}};
  auto tbl = *_render_table(ctx, doc.body(), t);
  EXPECT_EQ(grid_picture(tbl), "aaa/bcd/");
  EXPECT_STREQ(tbl.row(0).cells()[0].tcPr().child("w:gridSpan").attribute("w:val").value(), "3");

  auto v = table_of({{"a", "b"}, {"c", "d"}, {"e", "f"}});
  v.v_spans = std::vector<Span>{{1, 0, 2}, {0, 2, 2}, {5, 0, 1}};
  EXPECT_EQ(grid_picture(*_render_table(ctx, doc.body(), v)), "ab/cb/db/");

  auto one_row = table_of({{"a", "b"}});
  one_row.merge_col = 1;
  EXPECT_EQ(grid_picture(*_render_table(ctx, doc.body(), one_row)), "ab/");
  auto three = table_of({{"a", "b"}, {"c", "d"}, {"e", "f"}});
  three.merge_col = 1;
  auto mt = *_render_table(ctx, doc.body(), three);
  EXPECT_EQ(grid_picture(mt), "ab/cb/db/");
  EXPECT_EQ(mt.cell(2, 1).text(), "b\nd\nf");
}

TEST(DocxOrdinaryTable, MergedColumnCrossingASpanDoesNotAbort) {
  // Row 0 spans columns 1-2 and column 2 is merged down rows 1-2, so the
  // merged column 1 cannot grow past row 0; the rest of the table stands.
  const ExportContext ctx;
  docx::Document doc;
  auto t = table_of({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
  t.h_spans = std::vector<Span>{{0, 1, 2}};
  t.v_spans = std::vector<Span>{{2, 1, 2}};
  t.merge_col = 1;
  std::optional<docx::Table> tbl;
  ASSERT_NO_THROW(tbl = _render_table(ctx, doc.body(), t));
  EXPECT_EQ(grid_picture(*tbl), "abb/cde/fde/");
  // Rows 1 and 2 of column 1 still became one cell.
  EXPECT_EQ(tbl->cell(1, 1), tbl->cell(2, 1));
  EXPECT_EQ(tbl->cell(1, 1).text(), "e\nh");
}

// Spans that cross one another each merge their own slots or none: a
// column's span meeting a row's span at the table's edge would otherwise
// merge the rectangle around both, and a form read as a grid of crossing
// spans came out as one cell holding its words one under the other.
TEST(DocxOrdinaryTable, CrossingSpansNeverSwallowTheTable) {
  const ExportContext ctx;
  struct Case {
    const char* name;
    std::vector<Span> h, v;
    std::optional<int> merge_col;
    const char* picture;
  };
  const Case cases[] = {
      {"a column's span meets the foot row's", {{2, 0, 2}}, {{0, 0, 2}}, std::nullopt, "abc/def/ggg/"},
      {"a row's span meets a column's span", {{0, 0, 2}}, {{1, 0, 2}}, std::nullopt, "aaa/bcd/efg/"},
      {"a merged column meets the foot row's", {{2, 0, 2}}, {}, 0, "abc/ade/fff/"},
      {"spans side by side", {{0, 0, 1}}, {{2, 0, 2}}, std::nullopt, "aab/cdb/efb/"},
  };
  for (const auto& c : cases) {
    docx::Document doc;
    auto t = table_of({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
    t.h_spans = c.h;
    t.v_spans = c.v;
    t.merge_col = c.merge_col;
    std::optional<docx::Table> tbl;
    ASSERT_NO_THROW(tbl = _render_table(ctx, doc.body(), t)) << c.name;
    EXPECT_EQ(grid_picture(*tbl), c.picture) << c.name;
  }
}

TEST(DocxOrdinaryTable, CellParagraphsAndPictures) {
  const ExportContext ctx;
  docx::Document doc;
  auto t = table_of({{"", "text", ""}, {" ", "", ""}});
  auto p1 = std::make_shared<Paragraph>();
  p1->text = "first";
  p1->font_pt = 10;
  auto p2 = std::make_shared<Paragraph>(*p1);
  p2->text = "second";
  t.cell_paras = std::map<CellKey, std::vector<ParagraphPtr>>{
      {{0, 0}, {p1, p2}}, {{0, 1}, {p1}}, {{5, 0}, {p1}}};
  t.col_edges = std::vector<double>{0, 600, 700, 1300};
  t.cell_pics = std::vector<CellPicture>{
      {0, 2, pic(3000, 300, 300)},  // 600 px column: cap 1.92 in
      {1, 1, pic(3000, 300, 300)},  // 100 px column: cap 0.4 in
      {1, 0, pic(60, 30, 0)},       // dpi 0: 300 for the cap, 1 for the picture
      {9, 9, pic(10, 10, 300)}};
  auto tbl = *_render_table(ctx, doc.body(), t);
  auto c00 = tbl.cell(0, 0);
  ASSERT_EQ(c00.paragraphs().size(), 2u);  // the empty first paragraph took "first"
  EXPECT_EQ(c00.paragraphs()[0].text(), "first");
  const auto sp = c00.paragraphs()[1].pPr().child("w:spacing");
  EXPECT_STREQ(sp.attribute("w:before").value(), "0");
  EXPECT_STREQ(sp.attribute("w:after").value(), "0");
  EXPECT_STREQ(sp.attribute("w:line").value(), "240");
  EXPECT_STREQ(sp.attribute("w:lineRule").value(), "auto");
  EXPECT_EQ(tbl.cell(0, 1).paragraphs().size(), 2u);  // text stays, paragraph below
  EXPECT_NEAR(picture_width_in(tbl.cell(0, 2)), 1.92, 1e-5);
  EXPECT_EQ(tbl.cell(0, 2).paragraphs().size(), 1u);  // blank cell: picture in place
  EXPECT_NEAR(picture_width_in(tbl.cell(1, 1)), 0.4, 1e-5);
  EXPECT_NEAR(picture_width_in(tbl.cell(1, 0)), 1.92, 1e-5);
  // The cell holding only a space: "blank", but its paragraph has a run, so
  // the picture goes into a new paragraph.
  EXPECT_EQ(tbl.cell(1, 0).paragraphs().size(), 2u);

  // Caps without usable edges: the box split evenly, else 2.5 in.
  auto b = table_of({{"", "", ""}});
  b.bbox = BoxI{0, 0, 3000, 100};
  b.cell_pics = std::vector<CellPicture>{{0, 0, pic(3000, 300, 300)}};
  EXPECT_NEAR(picture_width_in(_render_table(ctx, doc.body(), b)->cell(0, 0)), 3.2, 1e-5);
  b.bbox.reset();
  EXPECT_NEAR(picture_width_in(_render_table(ctx, doc.body(), b)->cell(0, 0)), 2.4, 1e-5);
}

// A 2 x 2 table of short texts at 72 dpi: one line per row at 12 pt, so the
// natural height is 2 x 14.4 = 28.8 pt; 1.2 x box height decides.
Table compact_record(int box_h, std::vector<std::vector<std::string>> rows = {{"ab", "cd"}, {"ef", "gh"}}) {
  Table t;
  t.rows = std::move(rows);
  t.bbox = BoxI{0, 0, 200, box_h};
  return t;
}

std::vector<std::string> run_sizes(const docx::Table& t) {
  std::vector<std::string> out;
  for (auto r : t.node().select_nodes(".//w:r"))
    out.push_back(r.node().child("w:rPr").child("w:sz").attribute("w:val").value());
  return out;
}

// A form's goods table (fifteen narrow columns under headers of several
// lines, printed in 7-pt type across a landscape page) written at the body
// size would be several times taller than on the scan and break its rows
// across pages: its cells are set smaller, with narrow margins, it fills the
// text width, and no row breaks. A table whose longest words would not fit
// its columns with the usual margins takes the narrow ones too. A roomy table of a few columns keeps the
// body size and the usual margins (its cells written at a body size under
// the template's 12 pt the columns were measured at); its header row still
// never breaks and stays with the row under it.
TEST(DocxOrdinaryTable, ADenseTableTakesTheRoomItTookOnTheScan) {
  auto goods = [] {
    Table t;
    t.rows.push_back({"№ п/п", "Код товара/ работ, услуг", "Наименование товара (описание выполненных работ, оказанных услуг)",
                      "Единица измерения код", "условное обозначение", "Количество (объем)", "Цена (тариф) за единицу",
                      "Стоимость без налога", "В том числе сумма акциза", "Налоговая ставка",
                      "Сумма налога, предъявляемая покупателю", "Стоимость с налогом", "Страна происхождения код",
                      "краткое наименование", "Регистрационный номер декларации"});
    for (int r = 1; r <= 5; ++r)
      t.rows.push_back({std::to_string(r), "Т-00" + std::to_string(r), "Папка-регистратор 75 мм", "796", "шт", "12",
                        "150,00", "1800,00", "без акциза", "20%", "360,00", "2160,00", "643", "Россия", "-"});
    t.col_edges = std::vector<double>{118, 213, 363, 750, 951, 1181, 1391, 1552, 1756, 1899, 2092, 2328, 2532, 2809, 3067, 3390};
    t.row_edges = std::vector<double>{727, 933, 1075, 1165, 1256, 1346, 1437};
    t.bbox = BoxI{118, 727, 3390, 1437};
    return t;
  };
  auto roomy = [] {
    Table t;
    t.rows = {{"№", "Алгоритм", "Назначение"}, {"1", "RSA", "шифрование и подписи"}, {"2", "DSA", "только подписи"}};
    t.col_edges = std::vector<double>{300, 500, 1200, 2200};
    t.row_edges = std::vector<double>{1000, 1080, 1160, 1240};
    t.bbox = BoxI{300, 1000, 2200, 1240};
    return t;
  };
  auto sizes = [](docx::Table& t) {
    std::vector<double> out;
    for (auto& row : t.rows())
      for (auto& cell : row.cells())
        for (auto& p : cell.paragraphs())
          for (auto& r : p.runs())
            if (auto sz = r.node().child("w:rPr").child("w:sz")) out.push_back(sz.attribute("w:val").as_double() / 2);
    return out;
  };
  auto grid_in = [](docx::Table& t) {
    double grid = 0;
    for (auto g : t.tblGrid().children("w:gridCol")) grid += g.attribute("w:w").as_double() / 1440;
    return grid;
  };
  auto unbroken_rows = [](docx::Table& t) {
    int n = 0;
    for (auto& row : t.rows()) n += bool(row.trPr().child("w:cantSplit"));
    return n;
  };
  ExportContext ctx;
  ctx.body_pt_for_styles = 10.5;
  const double text_w = 11.69 - 2 * 0.79;
  {
    docx::Document doc;
    auto t = *_render_table(ctx, doc.body(), goods(), text_w);
    const auto pts = sizes(t);
    ASSERT_FALSE(pts.empty());
    EXPECT_EQ(*std::min_element(pts.begin(), pts.end()), *std::max_element(pts.begin(), pts.end()));
    EXPECT_LT(pts.front(), 10.0);
    EXPECT_GE(pts.front(), MIN_FONT_PT);
    EXPECT_EQ(unbroken_rows(t), t.row_count());
    EXPECT_NEAR(grid_in(t), text_w, 1.0 / 1440);
  }
  {
    // Ten columns of long words in a table as roomy on the scan as it can
    // be: at the body size with the usual margins the words would break
    // inside, so the cells take the narrow margins, and every column holds
    // its word at the size written.
    Table wide;
    wide.rows = {std::vector<std::string>(10, "Наименование"), std::vector<std::string>(10, "1")};
    wide.col_edges = std::vector<double>{0, 300, 600, 900, 1200, 1500, 1800, 2100, 2400, 2700, 3000};
    wide.row_edges = std::vector<double>{0, 600, 1200};
    wide.bbox = BoxI{0, 0, 3000, 1200};
    docx::Document doc;
    auto t = *_render_table(ctx, doc.body(), wide, text_w);
    EXPECT_EQ(t.tblPr().child("w:tblCellMar").child("w:left").attribute("w:w").as_int(), 43);
    const auto pts = sizes(t);
    ASSERT_FALSE(pts.empty());
    const double word_in = *_measure_text_px("Наименование", std::floor(pts.front()), false, false) / 72.0 *
                           pts.front() / std::floor(pts.front());
    for (auto g : t.tblGrid().children("w:gridCol"))
      EXPECT_GE(g.attribute("w:w").as_double() / 1440, word_in + 2 * 43.0 / 1440);
    EXPECT_NEAR(grid_in(t), text_w, 1.0 / 1440);
  }
  {
    docx::Document doc;
    auto t = *_render_table(ctx, doc.body(), roomy(), text_w);
    EXPECT_EQ(sizes(t), std::vector<double>(9, 10.5));
    // Whole cells, their margins in them, fill the text width.
    EXPECT_NEAR(grid_in(t), text_w, 1.0 / 1440);
    // A body above the template's size reaches the cells as well, as in the
    // ODT; at the template's own size the runs set none.
    ExportContext large;
    large.body_pt_for_styles = 13.0;
    docx::Document doc2;
    auto t2 = *_render_table(large, doc2.body(), roomy(), text_w);
    EXPECT_EQ(sizes(t2), std::vector<double>(9, 13.0));
    ExportContext twelve;
    twelve.body_pt_for_styles = 12.0;
    docx::Document doc3;
    auto t3 = *_render_table(twelve, doc3.body(), roomy(), text_w);
    EXPECT_TRUE(sizes(t3).empty());
    EXPECT_EQ(unbroken_rows(t), 1);
    for (auto& cell : t.row(0).cells())
      for (auto& p : cell.paragraphs()) EXPECT_TRUE(p.pPr().child("w:keepNext"));
  }
}

// A blank cell's line is its paragraph mark's: the blank rows of a goods
// table set in small type are as low as its written rows, not lines of the
// template's 12 pt, in a table fitted to the width and in one written at the
// body's size alike.
TEST(DocxOrdinaryTable, BlankCellsStandInTheirTablesType) {
  auto marks_and_runs = [](docx::Table& t) {
    std::vector<double> marks, runs;
    for (auto& row : t.rows())
      for (auto& cell : row.cells())
        for (auto& p : cell.paragraphs()) {
          const auto sz = p.pPr().child("w:rPr").child("w:sz");
          marks.push_back(sz ? sz.attribute("w:val").as_double() / 2 : 0.0);
          for (auto& r : p.runs())
            if (auto rs = r.node().child("w:rPr").child("w:sz")) runs.push_back(rs.attribute("w:val").as_double() / 2);
        }
    return std::pair{marks, runs};
  };
  Table goods;
  goods.rows.push_back({"Код товара", "Наименование товара", "Количество", "Цена", "Стоимость без налога",
                        "Сумма налога", "Стоимость с налогом", "Страна происхождения", "Регистрационный номер"});
  goods.rows.push_back({"71686", "Перчатки вязаные", "200", "9,79", "1958,33", "3,92", "1962,25", "", ""});
  for (int r = 0; r < 4; ++r) goods.rows.push_back({"", "", "", "", "0,00", "", "0,00", "", ""});
  goods.col_edges = std::vector<double>{100, 300, 900, 1100, 1300, 1600, 1800, 2100, 2400, 3300};
  goods.row_edges = std::vector<double>{700, 860, 900, 940, 980, 1020, 1060};
  goods.bbox = BoxI{100, 700, 3300, 1060};
  Table roomy;
  roomy.rows = {{"№", "Алгоритм", "Назначение"}, {"1", "RSA", ""}, {"", "", ""}};
  roomy.col_edges = std::vector<double>{300, 500, 1200, 2200};
  roomy.row_edges = std::vector<double>{1000, 1080, 1160, 1240};
  roomy.bbox = BoxI{300, 1000, 2200, 1240};
  ExportContext ctx;
  ctx.body_pt_for_styles = 10.5;
  for (const Table* t : {&goods, &roomy}) {
    docx::Document doc;
    auto written = *_render_table(ctx, doc.body(), *t, 11.69 - 2 * 0.79);
    const auto [marks, runs] = marks_and_runs(written);
    ASSERT_FALSE(runs.empty());
    ASSERT_EQ(*std::min_element(runs.begin(), runs.end()), *std::max_element(runs.begin(), runs.end()));
    EXPECT_EQ(marks, std::vector<double>(marks.size(), runs.front())) << t->rows.front().front();
  }
}

TEST(DocxCompactTable, LeftAloneWhenItFits) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  const ExportContext ctx;
  for (int box_h : {24, 25}) {
    docx::Document doc;
    auto el = compact_record(box_h);
    auto t = *_render_table(ctx, doc.body(), el);
    const std::string xml = testing::xml_of(t.node());
    _compact_positioned_table(t, el, 72);
    EXPECT_EQ(testing::xml_of(t.node()), xml) << box_h;  // 28.8 <= 1.2 x 24
    // Fits at 12 but not at 14: untouched as well.
    _compact_positioned_table(t, el, 72, 14.0);
    EXPECT_EQ(testing::xml_of(t.node()), xml) << box_h;
  }
  docx::Document doc;
  auto nobox = compact_record(1);
  nobox.bbox.reset();
  auto t = *_render_table(ctx, doc.body(), nobox);
  const std::string xml = testing::xml_of(t.node());
  _compact_positioned_table(t, nobox, 72);
  EXPECT_EQ(testing::xml_of(t.node()), xml);
}

TEST(DocxCompactTable, LargerCapWhenTheTableStillFits) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  const ExportContext ctx;
  docx::Document doc;
  auto el = compact_record(30);  // 2 x 13 x 1.2 = 31.2 <= 36
  auto t = *_render_table(ctx, doc.body(), el);
  _compact_positioned_table(t, el, 72, 13.0);
  EXPECT_EQ(run_sizes(t), (std::vector<std::string>{"26", "26", "26", "26"}));
  EXPECT_FALSE(t.node().select_node(".//w:trHeight"));
}

TEST(DocxCompactTable, CompactFormRowsBasesAndFittedSizes) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  const ExportContext ctx;
  docx::Document doc;
  // Row 0: 10 pt high (base 7.2); row 1: 3 pt, raised to 5 (base 6); row 2:
  // 30 pt (base 12) holding a text far wider than its 100-px column.
  auto el = compact_record(23, {{"ab", "cd"}, {"", "x"}, {std::string(50, 'w'), ""}});
  el.bbox = BoxI{0, 0, 200, 23};
  el.row_edges = std::vector<double>{0, 10, 13, 43};
  el.col_edges = std::vector<double>{0, 100, 200};
  auto t = *_render_table(ctx, doc.body(), el);
  _compact_positioned_table(t, el, 72);
  const long heights[] = {200, 100, 600};
  for (int r = 0; r < 3; ++r) {
    const auto h = t.row(r).trPr().child("w:trHeight");
    EXPECT_EQ(h.attribute("w:val").as_llong(), heights[r]) << r;
    EXPECT_STREQ(h.attribute("w:hRule").value(), "exact");
  }
  auto size_of = [&](int r, int c) { return t.cell(r, c).paragraphs()[0].runs().at(0).size_pt(); };
  EXPECT_EQ(size_of(0, 0), 7.0);  // 7.2 pt in half points: 14
  EXPECT_EQ(size_of(1, 1), 6.0);
  EXPECT_EQ(size_of(2, 0), 7.0);  // 12 x 100 / 312 lifted to 0.6 x 12
  // Empty cells have no run; their paragraphs still lose their spacing.
  EXPECT_STREQ(t.cell(2, 1).paragraphs()[0].pPr().child("w:spacing").attribute("w:after").value(), "0");
  // A second pass gives the same table.
  const std::string once = testing::xml_of(t.node());
  _compact_positioned_table(t, el, 72);
  EXPECT_EQ(testing::xml_of(t.node()), once);

  // Without usable row edges every row shares the box, at least 5 pt.
  docx::Document doc2;
  auto even = compact_record(20, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}, {"h"}});
  even.row_edges = std::vector<double>{0, 10};
  auto t2 = *_render_table(ctx, doc2.body(), even);
  _compact_positioned_table(t2, even, 72);
  EXPECT_EQ(t2.row(0).trPr().child("w:trHeight").attribute("w:val").as_llong(), 100);
}

// A table that fits its box keeps every word of a cell whole: a date column
// narrower than the date plus Word's cell margins first gets the narrow
// margins, then, if the date still does not fit, the table a smaller size.
TEST(DocxCompactTable, WordsStayWholeInNarrowColumns) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");  // 0.52 x 12 px x 5 letters = 31.2 px a date
  const ExportContext ctx;
  struct Case {
    double date_col_px;
    const char* margin;  // side margin written, none when the table stays as rendered
    std::vector<std::string> sizes;
  };
  const Case cases[] = {
      {60, nullptr, {}},
      {36, "43", {}},  // 36 - 2 x 2.16 = 31.7 px of room
      {30, "43", std::vector<std::string>(4, "19")},  // 9.5 pt: 24.7 px in 25.7
  };
  for (const auto& k : cases) {
    docx::Document doc;
    Table el = compact_record(60, {{"04.03", "ab"}, {"05.03", "cd"}});
    el.col_edges = std::vector<double>{0, k.date_col_px, k.date_col_px + 100};
    el.bbox = BoxI{0, 0, static_cast<int>(k.date_col_px) + 100, 60};
    auto t = *_render_table(ctx, doc.body(), el);
    const std::string rendered = testing::xml_of(t.node());
    _compact_positioned_table(t, el, 72);
    EXPECT_FALSE(t.node().select_node(".//w:trHeight")) << k.date_col_px;
    const auto left = t.node().select_node(".//w:tblCellMar/w:left").node();
    if (!k.margin) {
      EXPECT_EQ(testing::xml_of(t.node()), rendered) << k.date_col_px;
      continue;
    }
    EXPECT_STREQ(left.attribute("w:w").value(), k.margin) << k.date_col_px;
    std::vector<std::string> set;
    for (const auto& v : run_sizes(t))
      if (!v.empty()) set.push_back(v);
    EXPECT_EQ(set, k.sizes) << k.date_col_px;
    // Once fitted, a second pass changes nothing.
    const std::string once = testing::xml_of(t.node());
    _compact_positioned_table(t, el, 72);
    EXPECT_EQ(testing::xml_of(t.node()), once) << k.date_col_px;
  }

  // A date over two merged columns has the room of both (alone in one 25-px
  // column it would be set smaller).
  docx::Document doc;
  Table merged = compact_record(60, {{"04.03", "", "ab"}, {"x", "y", "cd"}});
  merged.col_edges = std::vector<double>{0, 25, 50, 150};
  merged.bbox = BoxI{0, 0, 150, 60};
  merged.h_spans = std::vector<Span>{{0, 0, 1}};
  auto t = *_render_table(ctx, doc.body(), merged);
  const std::string rendered = testing::xml_of(t.node());
  _compact_positioned_table(t, merged, 72);
  EXPECT_EQ(testing::xml_of(t.node()), rendered);

  // In the compact form a line is fitted to its room inside the margins, not
  // to the column's whole width: 16 letters at 12 pt (99.8 px) in a 100-px
  // column are set smaller, so the exact row height clips no second line.
  docx::Document doc2;
  Table dense = compact_record(10, {{std::string(16, 'a'), "b"}});
  dense.col_edges = std::vector<double>{0, 100, 200};
  dense.row_edges = std::vector<double>{0, 30};
  dense.bbox = BoxI{0, 0, 200, 10};
  auto t2 = *_render_table(ctx, doc2.body(), dense);
  _compact_positioned_table(t2, dense, 72);
  EXPECT_LT(t2.cell(0, 0).paragraphs()[0].runs().at(0).size_pt(), 12.0);
  EXPECT_STREQ(t2.node().select_node(".//w:tblCellMar/w:left").node().attribute("w:w").value(), "43");
}

TEST(DocxCompactTable, MergedCellTakesTheSizeOfItsLowerRow) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  const ExportContext ctx;
  docx::Document doc;
  auto el = compact_record(20, {{"ab", "cd"}, {"", "ef"}});
  el.v_spans = std::vector<Span>{{0, 0, 1}};
  el.row_edges = std::vector<double>{0, 25, 30};  // bases 12 and 6
  auto t = *_render_table(ctx, doc.body(), el);
  _compact_positioned_table(t, el, 72);
  EXPECT_EQ(t.cell(0, 0).paragraphs()[0].runs().at(0).size_pt(), 6.0);
  EXPECT_EQ(t.cell(0, 1).paragraphs()[0].runs().at(0).size_pt(), 12.0);
}

}  // namespace
}  // namespace orvanta::pagemind
