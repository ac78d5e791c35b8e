#include <gtest/gtest.h>

#include "orvanta/blankforms/blankforms.hpp"
#include "support.hpp"

namespace bf = orvanta::blankforms;
using bf::testing::W;
using orvanta::PageWord;

namespace {

using Row = std::vector<std::string>;

// A page with the given column labels centred at x = 50 (i + 1), the number
// row at y = 100 (line 10) and the given data lines below it, 20 apart; a
// data line lists (column position, text) pairs.
struct PageBuilder {
  std::vector<std::string> labels;
  std::vector<PageWord> words;
  int line = 10;
  double y = 100;

  explicit PageBuilder(std::vector<std::string> ls, const std::string& caption = "") : labels(std::move(ls)) {
    if (!caption.empty()) words.push_back(W(caption, 10, 20, 100, 30, 1));
    for (size_t i = 0; i < labels.size(); ++i) {
      const double c = 50.0 * double(i + 1);
      words.push_back(W(labels[i], c - 4, y, c + 4, y + 8, line));
    }
  }
  PageBuilder& data(const std::vector<std::pair<int, std::string>>& cells) {
    ++line;
    y += 20;
    for (const auto& [col, text] : cells) {
      const double c = 50.0 * double(col + 1);
      words.push_back(W(text, c - 10, y, c + 10, y + 8, line));
    }
    return *this;
  }
};

std::vector<std::string> torg_labels() {
  std::vector<std::string> v;
  for (int i = 1; i <= 15; ++i) v.push_back(std::to_string(i));
  return v;
}

const std::string TORG_CAPTION = "ТОВАРНАЯ";

}  // namespace

TEST(Extract, TorgGoodsContinuationAndTotals) {
  PageBuilder p(torg_labels());
  p.data({{0, "1"}, {1, "Бумага"}, {3, "шт"}, {10, "300,00"}, {14, "3600,00"}})
      .data({{1, "офисная"}})
      .data({{0, "2"}, {1, "Ручка"}, {3, "шт"}, {10, "50,00"}, {14, "600,00"}})
      .data({{1, "Итого"}, {14, "4200,00"}})
      .data({{1, "Всего"}, {2, "по"}, {3, "накладной"}, {14, "4200,00"}})
      .data({{0, "3"}, {1, "после"}});
  const auto r = bf::extract(p.words, std::string("torg12"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->form, "torg12");
  EXPECT_EQ(r->name, "Товарная накладная (ТОРГ-12)");
  ASSERT_EQ(r->columns.size(), 15u);
  EXPECT_EQ(r->columns[1], (std::pair<std::string, std::string>{"2", "Наименование товара"}));
  ASSERT_EQ(r->rows.size(), 2u);
  EXPECT_EQ(r->rows[0][1], "Бумага офисная");
  EXPECT_EQ(r->rows[0][14], "3600,00");
  EXPECT_EQ(r->rows[0][2], "");
  EXPECT_EQ(r->rows[1][0], "2");
  ASSERT_TRUE(r->totals);
  EXPECT_EQ((*r->totals)[0], "Всего по накладной");
  EXPECT_EQ((*r->totals)[1], "");  // "Итого" without digits
  EXPECT_EQ((*r->totals)[14], "4200,00");
}

TEST(Extract, AWordWrappedAtItsHyphenIsOneWordAgain) {
  struct Case {
    const char* first_line;
    const char* second_line;
    const char* cell;
  };
  for (const Case& c : {Case{"Папка-", "регистратор", "Папка-регистратор"},
                        Case{"Санкт-", "Петербург", "Санкт-Петербург"},
                        Case{"-", "нет", "- нет"},           // a lone dash is a word
                        Case{"Т-", "001", "Т- 001"},         // a number after the break stays apart
                        Case{"28-", "мм", "28- мм"},         // as does a word after a number's hyphen
                        Case{"Бумага", "офисная", "Бумага офисная"}}) {
    SCOPED_TRACE(c.cell);
    PageBuilder p(torg_labels());
    p.data({{0, "1"}, {1, c.first_line}, {14, "3600,00"}}).data({{1, c.second_line}}).data({{1, "Итого"}});
    const auto r = bf::extract(p.words, std::string("torg12"));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->rows.size(), 1u);
    EXPECT_EQ(r->rows[0][1], c.cell);
  }
}

TEST(Extract, GivesNothing) {
  PageBuilder direct(torg_labels());
  direct.data({{1, "Итого"}, {14, "10"}});
  EXPECT_FALSE(bf::extract(direct.words, std::string("torg12")));
  EXPECT_FALSE(bf::extract({}, std::string("torg12")));
  PageBuilder ok(torg_labels());
  ok.data({{0, "1"}, {1, "Бумага"}});
  EXPECT_TRUE(bf::extract(ok.words, std::string("torg12")));
  EXPECT_FALSE(bf::extract(ok.words, std::string("")));
  EXPECT_FALSE(bf::extract(ok.words));  // not classified
  // Classified from the words when no key is given.
  ok.words.push_back(W("Товарная", 10, 10, 40, 18, 0));
  ok.words.push_back(W("накладная", 45, 10, 80, 18, 0));
  ok.words.push_back(W("0330212", 85, 10, 99, 18, 0));
  ok.words.push_back(W("Грузополучатель", 10, 30, 80, 38, 2));
  const auto r = bf::extract(ok.words);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->form, "torg12");
  EXPECT_EQ(r->fields.entries(), (std::vector<std::pair<std::string, std::string>>{{"consignee", ""}}));
  // Without a number row.
  std::vector<PageWord> no_row = ok.words;
  no_row.erase(no_row.begin() + 3);
  no_row.erase(no_row.begin() + 3);
  no_row.erase(no_row.begin() + 3);
  no_row.erase(no_row.begin() + 3);
  no_row.erase(no_row.begin() + 3);
  no_row.erase(no_row.begin() + 3);
  no_row.erase(no_row.begin() + 3);
  no_row.erase(no_row.begin() + 3);
  EXPECT_FALSE(bf::extract(no_row, std::string("torg12")));
}

TEST(Extract, WithoutEndRowEveryLowerRowIsRead) {
  PageBuilder p(torg_labels());
  p.data({{0, "1"}, {1, "Бумага"}}).data({{0, "2"}, {1, "Ручка"}});
  // A row with a smaller key lying lower on the page is still read.
  p.words.push_back(W("3", 40, 400, 60, 408, 2));
  const auto r = bf::extract(p.words, std::string("torg12"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->totals);
  ASSERT_EQ(r->rows.size(), 3u);
  EXPECT_EQ(r->rows[0][0], "3");  // rows are walked by key
}

TEST(Extract, RowNumberColumnMissingGivesOneItem) {
  // UPD labels without "А": every data row joins the first item.
  PageBuilder p({"Б", "1", "2", "3", "4", "5", "9"});
  p.data({{1, "Бумага"}, {6, "100"}}).data({{1, "Ручка"}, {6, "50"}});
  const auto r = bf::extract_upd(p.words);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->rows.size(), 1u);
  EXPECT_EQ(r->rows[0][1], "Бумага Ручка");
  EXPECT_EQ(r->rows[0][6], "100 50");
}

TEST(Extract, UpdTotalsAreCleaned) {
  PageBuilder p({"А", "Б", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  p.data({{0, "1"}, {2, "Бумага"}, {6, "3000,00"}, {10, "3600,00"}})
      .data({{2, "Всего"}, {3, "к"}, {4, "оплате"}, {5, "х"}, {6, "3000,00"}, {7, "Х"}, {8, "x"}, {9, "Всего1"},
             {10, "3600,00"}});
  const auto r = bf::extract(p.words, std::string("upd"));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->totals);
  // A Latin "x" is the same cross as a Cyrillic "х".
  const Row want{"Всего к оплате", "", "", "", "", "", "3000,00", "", "", "Всего1", "3600,00"};
  EXPECT_EQ(*r->totals, want);
  EXPECT_EQ(r->rows.size(), 1u);
  // A goods word holding the marker ends the table early.
  PageBuilder early({"А", "Б", "1", "2", "3", "4"});
  early.data({{0, "1"}, {2, "Всего-навсего"}}).data({{0, "2"}, {2, "Ручка"}}).data({{0, "3"}, {2, "Карандаш"}});
  const auto e = bf::extract(early.words, std::string("upd"));
  EXPECT_FALSE(e);  // the first goods row became the totals row, no item before it
}

TEST(Extract, ColumnsFollowTheNumberRowOrder) {
  // Coarse rules: labels "2" and "3" share one interval; the column keeps
  // the right-hand label and words of unlabelled intervals are dropped.
  PageBuilder p(torg_labels());
  p.data({{0, "1"}, {1, "a"}, {2, "b"}, {14, "z"}});
  std::vector<bf::VRule> rules;
  rules.push_back({47, 0, 1000});
  for (int i = 2; i <= 15; ++i)
    if (i != 3) rules.push_back({50.0 * i - 25, 0, 1000});
  rules.push_back({50.0 * 15 + 25, 0, 1000});
  rules.push_back({50.0 * 16 + 25, 0, 1000});
  auto r = bf::extract(p.words, std::string("torg12"), rules);
  ASSERT_TRUE(r);
  // "1" (centre 50) lies right of the first rule (47); "2" and "3" share one interval.
  ASSERT_EQ(r->columns.size(), 14u);
  EXPECT_EQ(r->columns[0].first, "1");
  EXPECT_EQ(r->columns[1].first, "3");
  EXPECT_EQ(r->rows[0][1], "a b");

  // A first label left of the first rule falls into the last interval but is
  // still reported first.
  std::vector<bf::VRule> shifted;
  shifted.push_back({52, 0, 1000});
  for (int i = 2; i <= 16; ++i) shifted.push_back({50.0 * i - 25, 0, 1000});
  r = bf::extract(p.words, std::string("torg12"), shifted);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->columns.front().first, "1");
  EXPECT_EQ(r->rows[0][0], "1");
  // The registry record is untouched by the extraction.
  EXPECT_EQ(bf::FORMS[1].second.fields, nullptr);
}

TEST(Extract, UpdEntryIsExtractWithUpdKey) {
  PageBuilder p(torg_labels());
  p.data({{0, "1"}, {1, "Бумага"}}).data({{1, "Итого"}, {14, "10"}});
  const auto a = bf::extract_upd(p.words);
  const auto b = bf::extract(p.words, std::string("upd"));
  ASSERT_EQ(bool(a), bool(b));
  if (a) {
    EXPECT_EQ(a->form, "upd");
    EXPECT_EQ(a->rows, b->rows);
    EXPECT_EQ(a->columns, b->columns);
  }
}

TEST(Extract, LabelsReadInLatinLookAlikesAreTheFormLabels) {
  // A photographed UPD: the number row came back with a Latin "A", "B" for
  // "Б" and "10a"; the totals row's cross is a Latin "x" and its marker word
  // holds a Latin "e". The goods still split into items by column "А", the
  // columns carry the form's own labels, and the cells keep their text.
  PageBuilder p({"A", "B", "1", "2", "2а", "3", "4", "5", "6", "7", "8", "9", "10", "10a", "11"});
  p.data({{0, "1"}, {1, "T-001"}, {2, "Бумага"}, {5, "10"}})
      .data({{0, "2"}, {1, "Т-002"}, {2, "Ручка"}, {5, "50"}})
      .data({{0, "Bceго"}, {1, "к"}, {2, "оплате"}, {8, "x"}, {11, "10116,00"}});
  const auto r = bf::extract(p.words, std::string("upd"));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->columns.size(), 15u);
  EXPECT_EQ(r->columns[0].first, "А");
  EXPECT_EQ(r->columns[1].first, "Б");
  EXPECT_EQ(r->columns[13].first, "10а");
  ASSERT_EQ(r->rows.size(), 2u);
  EXPECT_EQ((Row{r->rows[0][0], r->rows[0][1], r->rows[0][2]}), (Row{"1", "T-001", "Бумага"}));
  EXPECT_EQ(r->rows[1][5], "50");
  ASSERT_TRUE(r->totals);
  EXPECT_EQ((*r->totals)[8], "");
  EXPECT_EQ((*r->totals)[11], "10116,00");
}
