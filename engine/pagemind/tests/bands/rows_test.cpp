// Visual rows, row modes, column confirmation and bands of a page.
#include <gtest/gtest.h>

#include "bands/bands.hpp"
#include "support.hpp"

namespace orvanta::pagemind {
namespace {

using namespace testing;

std::string modes(const std::vector<PageBand>& bands) {
  std::string s;
  for (const auto& b : bands) s += (s.empty() ? "" : " ") + b.mode + ":" + std::to_string(b.rows.size());
  return s;
}

TEST(PageRows, GroupingByAnchorAndOrder) {
  EXPECT_TRUE(_page_rows({}, 2000).empty());
  // Heights 100: centres 0, 50 and 100 below the first; the third opens a row.
  auto a = para_at(500, 0, 600, 100), b = para_at(100, 50, 200, 150), c = para_at(300, 100, 400, 200);
  auto rows = _page_rows({a, b, c}, 2000);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(element_as<Paragraph>(rows[0][0].element), b);  // left to right
  EXPECT_EQ(element_as<Paragraph>(rows[1][0].element), c);
  // Same centre and same left edge keep the element order.
  auto d = para_at(100, 0, 200, 100), e = para_at(100, 0, 300, 100);
  rows = _page_rows({e, d}, 2000);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(element_as<Paragraph>(rows[0][0].element), e);
  // A table without bbox has the box (0, top, 0, top) and sorts to the left.
  auto t = std::make_shared<Table>();
  t->rows = {{"x"}};
  t->top = 50;
  rows = _page_rows({para_at(100, 0, 200, 100), t}, 2000);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].box, (BoxI{0, 50, 0, 50}));
}

TEST(PageRows, GapsAndModes) {
  // A narrow box inside a wide one measures the gap from the narrow box.
  BandRow row{{{0, 0, 1000, 10}, para_at(0, 0, 1000, 10)},
              {{100, 0, 200, 10}, para_at(100, 0, 200, 10)},
              {{500, 0, 600, 10}, para_at(500, 0, 600, 10)}};
  auto gaps = _row_gaps(row, 2000);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0], (std::pair<int, int>{200, 500}));
  EXPECT_EQ(_row_kind(row, 2000), "grid");
  // Exactly 12% is no gap (strictly greater needed): 240 on 2000.
  BandRow edge{{{0, 0, 100, 10}, para_at(0, 0, 100, 10)}, {{340, 0, 400, 10}, para_at(340, 0, 400, 10)}};
  EXPECT_TRUE(_row_gaps(edge, 2000).empty());
  EXPECT_EQ(_row_kind(edge, 2000), "flow");
  BandRow tab{{{0, 0, 100, 10}, table_at(0, 0, 100, 10)}, {{900, 0, 1000, 10}, para_at(900, 0, 1000, 10)}};
  EXPECT_EQ(_row_kind(tab, 2000), "table");
  BandRow pics{{{0, 0, 100, 10}, pic_at(0, 0, 100, 10)}, {{900, 0, 1000, 10}, pic_at(900, 0, 100, 10)}};
  EXPECT_EQ(_row_kind(pics, 2000), "picture");
  EXPECT_EQ(_row_kind({}, 2000), "flow");
}

TEST(PageRows, ColumnsMergeWithinTwoPercent) {
  std::vector<BandRow> rows{{{{0, 0, 100, 10}, para_at(0, 0, 100, 10)}, {{140, 0, 200, 10}, para_at(140, 0, 200, 10)}},
                            {{{241, 20, 300, 30}, para_at(241, 20, 300, 30)}}};
  auto cols = _band_columns(rows, 2000);  // 40 px merge distance
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0], (ColumnInterval{0, 200}));
  EXPECT_EQ(cols[1], (ColumnInterval{241, 300}));
  EXPECT_TRUE(_band_columns({}, 2000).empty());
}

// A label at the left margin and a value further right, one row per y.
std::vector<Element> label_rows(const std::vector<int>& value_x, int y0 = 0) {
  std::vector<Element> els;
  int y = y0;
  for (int x : value_x) {
    els.push_back(para_at(100, y, 400, y + 40, "Поле"));
    els.push_back(para_at(x, y, x + 400, y + 40, "Значение"));
    y += 60;
  }
  return els;
}

TEST(PageBands, GridConfirmationAndSmoothing) {
  EXPECT_TRUE(_page_bands(page_of(2000, 2800, {})).empty());
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, {table_at(0, 0, 100, 100)}))), "table:1");
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, {pic_at(0, 0, 100, 100)}))), "picture:1");
  EXPECT_EQ(modes(_page_bands(page_of(0, 0, {para_at(0, 0, 100, 40)}))), "flow:1");

  // Two rows whose gap midpoints lie within 6% of the width: one grid band.
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, label_rows({1000, 1000})))), "grid:2");
  // Midpoints 150 px apart (over 120): both rows become flow.
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, label_rows({1000, 1300})))), "flow:2");
  // Four rows, one other than the first elsewhere: still grid.
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, label_rows({1000, 1000, 1500, 1000})))), "grid:4");
  // Only the first row elsewhere: the run becomes flow.
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, label_rows({1500, 1000, 1000, 1000})))), "flow:4");
  // A row of four entries makes the run flow.
  auto four = label_rows({1000, 1000});
  four.push_back(para_at(1500, 0, 1600, 40));
  four.push_back(para_at(1800, 0, 1900, 40));
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, four))), "flow:2");

  // grid, grid, flow, grid, grid: one grid band of five rows.
  auto g = label_rows({1000, 1000});
  g.push_back(para_at(100, 120, 900, 160, "Строка"));
  for (auto& e : label_rows({1000, 1000}, 180)) g.push_back(e);
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, g))), "grid:5");
  // flow, grid, grid and grid, grid, flow: the end rows are never smoothed.
  auto fg = label_rows({1000, 1000}, 60);
  fg.insert(fg.begin(), para_at(100, 0, 900, 40, "Строка"));
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, fg))), "flow:1 grid:2");
  auto gf = label_rows({1000, 1000});
  gf.push_back(para_at(100, 120, 900, 160, "Строка"));
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, gf))), "grid:2 flow:1");
  // A lone grid row between flow rows becomes flow.
  std::vector<Element> lone{para_at(100, 0, 900, 40)};
  for (auto& e : label_rows({1000}, 60)) lone.push_back(e);
  lone.push_back(para_at(100, 120, 900, 160));
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800, lone))), "flow:3");
  // flow, table, flow and table, flow, table: three bands each.
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800,
                                      {para_at(0, 0, 900, 40), table_at(0, 60, 900, 100),
                                       para_at(0, 120, 900, 160)}))),
            "flow:1 table:1 flow:1");
  EXPECT_EQ(modes(_page_bands(page_of(2000, 2800,
                                      {table_at(0, 0, 900, 40), para_at(0, 60, 900, 100),
                                       table_at(0, 120, 900, 160)}))),
            "table:1 flow:1 table:1");
}

TEST(PageBands, TextColumnsAreABandOfTheirOwn) {
  const auto t = two_columns();
  const auto bands = _page_bands(page_of(2480, 3508, t.els));
  // The intro and its short last line, the columns, the heading and the
  // last line.
  EXPECT_EQ(modes(bands), "flow:3 columns:12 flow:2");
  ASSERT_EQ(bands.size(), 3u);
  std::vector<BandRow> rows = bands[1].rows;
  EXPECT_EQ(_band_text_columns(rows, 2480), (std::vector<ColumnInterval>{{236, 1213}, {1266, 2244}}));
  // Stored order makes no difference: the rows come from the geometry.
  auto shuffled = t.els;
  std::reverse(shuffled.begin(), shuffled.end());
  EXPECT_EQ(modes(_page_bands(page_of(2480, 3508, shuffled))), "flow:3 columns:12 flow:2");
}

TEST(PageBands, BlocksThatAreNoTextColumns) {
  // Labels and values, with a gap too narrow for a grid: the labels are a
  // word or two, no running text. The same with a wide gap stays a grid.
  auto labels = [](int value_x) {
    std::vector<Element> els;
    for (int i = 0; i < 6; ++i) {
      els.push_back(para_at(236, 62 * i, 700, 62 * i + 42, "Поставщик:"));
      els.push_back(para_at(value_x, 62 * i, 2200, 62 * i + 42, "ООО «Северный ветер», ИНН 7701234567"));
    }
    return els;
  };
  EXPECT_EQ(modes(_page_bands(page_of(2480, 3508, labels(800)))), "flow:6");
  EXPECT_EQ(modes(_page_bands(page_of(2480, 3508, labels(1100)))), "grid:6");
  // Two lines a side are too few; a column narrower than 15 % of the page
  // is no text column either.
  const std::string words = "строка текста колонки из нескольких слов";
  std::vector<Element> few, slim;
  for (int i = 0; i < 2; ++i) {
    few.push_back(para_at(236, 62 * i, 1213, 62 * i + 42, words));
    few.push_back(para_at(1266, 62 * i, 2244, 62 * i + 42, words));
  }
  few.push_back(para_at(236, 124, 1213, 166, words));
  EXPECT_EQ(modes(_page_bands(page_of(2480, 3508, few))), "flow:3");
  for (int i = 0; i < 5; ++i) {
    slim.push_back(para_at(236, 62 * i, 500, 62 * i + 42, words));
    slim.push_back(para_at(560, 62 * i, 2244, 62 * i + 42, words));
  }
  EXPECT_EQ(modes(_page_bands(page_of(2480, 3508, slim))), "flow:5");
}

// Blocks of lines side by side are written column by column: a form's status
// box beside its header lines (few short lines in a narrow column, rows that
// do not pair up) and the two halves of a signature block (lines of several
// words, row for row). Labels beside values stay as they were (above).
TEST(PageBands, SideBySideBlocksAreColumns) {
  const auto b = side_blocks();
  const auto bands = _page_bands(page_of(3508, 2481, b.els));
  EXPECT_EQ(modes(bands), "columns:7 table:1 columns:4");
  ASSERT_EQ(bands.size(), 3u);
  for (const auto& band : {bands[0], bands[2]}) {
    EXPECT_EQ(_band_text_columns(band.rows, 3508).size(), 2u);
    EXPECT_TRUE(_band_side_blocks(band.rows, 3508));
  }
  // Running text in columns is no block of lines.
  const auto t = two_columns();
  const auto cols = _page_bands(page_of(2480, 3508, t.els));
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_FALSE(_band_side_blocks(cols[1].rows, 2480));
  // The halves of a photographed signature block whose blanks were lost:
  // lines of even length down to the column's edge, but each a labelled
  // line of its own, none carrying on the sentence above it.
  const char* left[] = {"Отпуск груза разрешил: директор Петров А. В.", "Главный (старший) бухгалтер Сидорова Е. Н.",
                        "Отпуск груза произвел: кладовщик Волков Д. С.", "М. П. «12» марта 2024 года"};
  const char* right[] = {"По доверенности № 31 от 11.03.2024", "Груз принял: кладовщик Орлова М. С.",
                         "Груз получил грузополучатель: директор Смирнов И. П.", "М. П. «12» марта 2024 года"};
  const int left_end[] = {1099, 1083, 1112, 589}, right_end[] = {2274, 2742, 2748, 2129};
  std::vector<Element> halves;
  for (int i = 0; i < 4; ++i) {
    const int y = 1809 + 36 * i;
    halves.push_back(para_at(180, y, left_end[i], y + 33, left[i], 8));
    halves.push_back(para_at(1734, y, right_end[i], y + 33, right[i], 8));
  }
  const auto sig = _page_bands(page_of(3508, 2481, halves));
  ASSERT_EQ(sig.size(), 1u);
  EXPECT_EQ(_band_text_columns(sig[0].rows, 3508).size(), 2u);
  EXPECT_TRUE(_band_side_blocks(sig[0].rows, 3508));
}

// An act's signature block in two halves: a party, its company, a position
// and the blank with the name, short lines that pair up row for row as
// labels beside values do. Each half ends in a signature of its own, so the
// halves are blocks written column by column. The same rows without their
// blanks, and a form's grid of fields with a blank in every line, read
// across as a grid.
TEST(PageBands, SignatureHalvesOfShortLinesAreColumns) {
  using Half = std::vector<std::string>;
  struct Case {
    const char* what;
    Half left, right;
    std::string modes;
  };
  const std::vector<Case> cases = {
      {"halves ending in a signature",
       {"Исполнитель:", "ООО «ТехноСервис»", "Генеральный директор", "______________ Р. И. Гарипов"},
       {"Заказчик:", "ООО «Волжская логистика»", "Директор", "______________ Н. А. Кравец"},
       "columns:4"},
      {"halves without their blanks",
       {"Исполнитель:", "ООО «ТехноСервис»", "Генеральный директор", "Р. И. Гарипов"},
       {"Заказчик:", "ООО «Волжская логистика»", "Директор", "Н. А. Кравец"},
       "grid:4"},
      {"a grid of fields",
       {"Дата: ________", "Номер: ________", "Серия: ________", "Код: ________"},
       {"Выдан: ______________", "Кем: ______________", "Место: ______________", "Срок: ______________"},
       "grid:4"},
  };
  for (const Case& c : cases) {
    std::vector<Element> els;
    // The boxes of the act's scan.
    const int tops[] = {2005, 2079, 2134, 2265}, left_end[] = {609, 744, 779, 941},
              right_end[] = {1521, 1900, 1500, 1936};
    for (int i = 0; i < 4; ++i) {
      els.push_back(para_at(298, tops[i], left_end[i], tops[i] + 44, c.left[i], 11));
      els.push_back(para_at(1300, tops[i], right_end[i], tops[i] + 44, c.right[i], 11));
    }
    EXPECT_EQ(modes(_page_bands(page_of(2481, 3508, els))), c.modes) << c.what;
  }
}

// A row of two fields over a signature block, a blank line above it, its
// second field far left of the right half's lines (the fields parted where
// the row was read as one line), is a row of its own, not the block's: the
// block's columns start under it. (The boxes are those of a form as read.)
TEST(PageBands, ARowOfTwoFieldsOverASignatureBlockIsNoPartOfIt) {
  std::vector<Element> els{table_at(115, 723, 3395, 1493, 8, 15),
                           para_at(120, 1570, 972, 1601, "Руководитель организации ____________ Петров А. В.", 8),
                           para_at(1024, 1569, 1796, 1601, "Главный бухгалтер ____________ Сидорова Е. Н.", 8)};
  const char* left[] = {"Товар (груз) передал / услуги, результаты работ сдал",
                        "Генеральный директор ____________ Петров А. В.",
                        "Дата отгрузки, передачи (сдачи) «12» марта 2024 г.",
                        "Иные сведения об отгрузке, передаче: без замечаний",
                        "Ответственный за оформление: бухгалтер ____________ Сидорова Е. Н.",
                        "Составитель документа: ООО «Альфа»"};
  const char* right[] = {"Товар (груз) получил / услуги, результаты работ принял",
                         "Директор ____________ Смирнов И. П.", "Дата получения (приемки) «12» марта 2024 г.",
                         "Иные сведения о получении, приемке: претензий нет",
                         "Ответственный за оформление: кладовщик ____________ Орлова М. С.",
                         "Получатель документа: АО «Бета»"};
  const int left_end[] = {965, 923, 931, 969, 1272, 749}, right_end[] = {2628, 2367, 2467, 2588, 2885, 2303};
  for (int i = 0; i < 6; ++i) {
    const int y = 1728 + 38 * i;
    els.push_back(para_at(132, y, left_end[i], y + 33, left[i], 8));
    els.push_back(para_at(1761, y, right_end[i], y + 33, right[i], 8));
  }
  const auto bands = _page_bands(page_of(3508, 2481, els));
  EXPECT_EQ(modes(bands), "table:1 flow:1 columns:6");
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[1].rows[0].size(), 2u);
  EXPECT_TRUE(_band_side_blocks(bands[2].rows, 3508));
}

// Tables side by side make one band of columns with the titles right over
// them; a line across the gutter (the page's title) stays out of it, and
// tables one under the other stay table bands.
TEST(PageBands, TablesSideBySideAreColumns) {
  const auto t = side_tables();
  auto no_titles = side_tables(300);
  std::erase(no_titles.els, Element(no_titles.left_title));
  std::erase(no_titles.els, Element(no_titles.right_title));
  const std::vector<Element> stacked{t.left_title, t.left, table_at(114, 800, 1109, 1173, 7, 5)};
  struct Case {
    const char* name;
    std::vector<Element> els;
    std::string modes;
  };
  for (const auto& c : std::vector<Case>{{"titled", t.els, "flow:1 columns:2 flow:1"},
                                         {"title across", no_titles.els, "flow:1 columns:1 flow:1"},
                                         {"stacked", stacked, "flow:1 table:2"}}) {
    SCOPED_TRACE(c.name);
    const auto bands = _page_bands(page_of(2481, 3508, c.els));
    EXPECT_EQ(modes(bands), c.modes);
    for (const auto& b : bands)
      if (b.mode == "columns") {
        EXPECT_EQ(_band_text_columns(b.rows, 2481), (std::vector<ColumnInterval>{{114, 1109}, {1191, 2367}}));
        EXPECT_TRUE(_band_side_blocks(b.rows, 2481));
      }
  }
}

// A form's box of codes at the right of its parties' lines (the table from
// above the first line to below the last, the lines level with it) makes
// one band of columns: the lines in one, the table in the other, the lines
// kept as they stand. Under the table a line at the lines' pitch goes on
// with their column; one set off farther, or one running in under the
// table, is no part of such a band. Running text beside a table makes such
// a band too, its lines joined as running text.
TEST(PageBands, ATableWithLinesBesideItIsColumns) {
  const auto box = table_at(2766, 265, 3389, 582, 6, 2);
  const auto head = para_at(2320, 199, 3389, 230, "Утверждена постановлением Госкомстата России", 8);
  // `n` lines 52 px apart from y 333, the last one `last_right` long, and
  // a line set off under them.
  auto page = [&](int n, int last_right) {
    std::vector<Element> els{head, box};
    for (int i = 0; i < n; ++i) {
      const int y = 333 + 52 * i;
      els.push_back(para_at(127, y, i + 1 == n ? last_right : 1200, y + 31, "Грузополучатель АО «Бета», г. Москва", 8));
    }
    els.push_back(para_at(121, 333 + 52 * n + 40, 907, 333 + 52 * n + 71, "ИНН/КПП грузополучателя 7802345678", 8));
    return els;
  };
  std::vector<Element> prose{head, box};
  const char* sentence[] = {"Поставка товара производится партиями в сроки, указанные в",
                            "спецификации к настоящему договору, по заявке покупателя и",
                            "за счёт поставщика, если стороны не договорились иначе, а",
                            "приёмка товара по количеству и качеству производится на складе",
                            "покупателя."};
  for (int i = 0; i < 5; ++i) {
    const int y = 290 + 52 * i;
    prose.push_back(para_at(127, y, i == 4 ? 400 : 2000, y + 31, sentence[i], 8));
  }
  struct Case {
    const char* name;
    std::vector<Element> els;
    std::string modes;
    ColumnInterval lines;
    bool blocks;
  };
  const std::vector<Case> cases = {{"beside", page(4, 1214), "flow:1 columns:5 flow:1", {127, 1214}, true},
                                   {"going on under it", page(6, 1214), "flow:1 columns:7 flow:1", {127, 1214}, true},
                                   {"running in under it", page(4, 3000), "flow:3 table:1 flow:3", {}, true},
                                   {"prose beside it", prose, "flow:1 columns:5", {127, 2000}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bands = _page_bands(page_of(3508, 2481, c.els));
    EXPECT_EQ(modes(bands), c.modes);
    for (const auto& b : bands)
      if (b.mode == "columns") {
        EXPECT_EQ(_band_text_columns(b.rows, 3508), (std::vector<ColumnInterval>{c.lines, {2766, 3389}}));
        EXPECT_EQ(_band_side_blocks(b.rows, 3508), c.blocks);
      }
  }
}
}  // namespace
}  // namespace orvanta::pagemind
