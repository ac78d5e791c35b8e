// Heading and list styles of a band's paragraphs and the joining of heading runs.
#include <gtest/gtest.h>

#include "../docx/test_support.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

using testing::ScopedEnv;

ParagraphPtr para(std::string text, double pt = 12, int top = 0, int bottom = 0) {
  auto p = std::make_shared<Paragraph>();
  p->text = std::move(text);
  p->font_pt = pt;
  p->top = top;
  p->bottom = bottom;
  return p;
}

TEST(ApplyStyles, SpacingCleanUpAndSwitches) {
  auto a = para("  Итоги   года  ");
  auto b = para("один\t\tдва");
  auto c = para("строка\n\nещё");
  {
    ScopedEnv off("ORVANTA_NOSTYLES", "1");
    _apply_styles({a, b, c});
    EXPECT_EQ(a->text, "  Итоги   года  ");
  }
  ScopedEnv head("ORVANTA_NOSTYLEHEAD", "1");
  _apply_styles({a, b, c});
  EXPECT_EQ(a->text, "Итоги года");
  EXPECT_EQ(b->text, "один два");
  EXPECT_EQ(c->text, "строка\n\nещё");
  EXPECT_TRUE(a->style.empty());
}

TEST(ApplyStyles, BulletRunsBecomeListItems) {
  auto a = para("Перечень работ.");
  auto b = para("• один");
  auto c = para("• два");
  auto d = para("Текст.");
  auto e = para("— пункт");
  auto f = para("Ещё текст.");
  c->style = "Heading 2";
  _apply_styles({a, b, c, d, e, f});
  EXPECT_EQ(b->text, "один");
  EXPECT_EQ(c->text, "два");
  EXPECT_EQ(b->style, "List Bullet");
  EXPECT_EQ(c->style, "List Bullet");
  EXPECT_FALSE(c->is_heading);
  EXPECT_EQ(e->text, "— пункт");
  EXPECT_TRUE(e->style.empty());
}

// A photo's round bullets read as "¢", "." or "*" in one list: every item
// of the run is an item, its glyph gone; the same glyphs outside a list (a
// sentence's own full stop, a price) stay text.
TEST(ApplyStyles, MisreadBulletsJoinTheirList) {
  auto head = para("2.1. Исполнитель обязан:");
  auto a = para("¢ Посещать объект");
  auto b = para(". Оградить место");
  auto c = para("¢ Обеспечить сохранность");
  auto d = para("* Сообщать Заказчику");
  auto e = para("2.2. Заказчик обязан:");
  auto f = para(". Не продолжение списка");
  auto g = para("¢ 5 за штуку");
  _apply_styles({head, a, b, c, d, e, f, g});
  for (const auto& [p, text] : std::vector<std::pair<ParagraphPtr, std::string>>{
           {a, "Посещать объект"}, {b, "Оградить место"}, {c, "Обеспечить сохранность"}, {d, "Сообщать Заказчику"}}) {
    EXPECT_EQ(p->text, text);
    EXPECT_EQ(p->style, "List Bullet") << text;
  }
  EXPECT_NE(head->style, "List Bullet");
  EXPECT_EQ(f->text, ". Не продолжение списка");
  EXPECT_EQ(g->text, "¢ 5 за штуку");
  EXPECT_NE(f->style, "List Bullet");
}

// A run is written with the mark most of its items show: dashes stay dashes,
// a dash Tesseract took for a bullet among them included, and long dashes
// stay long.
TEST(ApplyStyles, ARunOfDashesIsAListOfDashes) {
  auto a = para("– Предоставить ключи;");
  auto b = para("• Оплачивать услуги;");
  auto c = para("— Не допускать посторонних.");
  auto d = para("Текст.");
  auto e = para("• один");
  auto f = para("• два");
  auto g = para("Исполнитель вправе:");
  auto h = para("— Привлекать третьих лиц;");
  auto i = para("— Требовать сведения.");
  _apply_styles({a, b, c, d, e, f, g, h, i});
  for (const auto& p : {a, b, c}) EXPECT_EQ(p->style, "List Dash") << p->text;
  EXPECT_EQ(a->text, "Предоставить ключи;");
  EXPECT_EQ(b->text, "Оплачивать услуги;");
  for (const auto& p : {e, f}) EXPECT_EQ(p->style, "List Bullet") << p->text;
  for (const auto& p : {h, i}) EXPECT_EQ(p->style, "List Em Dash") << p->text;
  EXPECT_EQ(h->text, "Привлекать третьих лиц;");
}

TEST(ApplyStyles, HeadingLevelsBySizeCapitalsAndNumbers) {
  const struct {
    const char* prev;
    const char* text;
    double pt;
    const char* next;
    const char* style;
  } cases[] = {
      {"Конец.", "Общие сведения", 17, "Далее", "Heading 1"},
      {"Конец.", "Общие сведения", 14, "Далее", "Heading 2"},
      {"Конец.", "Общие сведения", 13, "Далее", ""},
      {"и так,", "Общие сведения", 17, "Далее", ""},
      {"и так,", "ОБЩИЕ ПОЛОЖЕНИЯ", 12, "Далее", "Heading 2"},
      {"Конец.", "ОБЩИЕ ПОЛОЖЕНИЯ", 17, "Далее", "Heading 1"},
      {"Конец.", "2.1 Порядок оплаты", 12, "Далее", "Heading 2"},
      {"Конец.", "2.1 Порядок оплаты", 12, "далее", ""},
      {"Конец.", "1.2.3.4 Приложения", 12, "Далее", "Heading 3"},
      {"Конец.", "3. Порядок расчётов", 9, "Далее", "Heading 1"},
      {"Конец.", "Общие сведения", 0, "Далее", ""},
      {"Конец.", "ОБЩИЕ ПОЛОЖЕНИЯ", 0, "Далее", "Heading 2"},
  };
  for (const auto& c : cases) {
    auto p = para(c.prev), h = para(c.text, c.pt), n = para(c.next);
    _apply_styles({p, h, n}, 12.0);
    EXPECT_EQ(h->style, c.style) << c.prev << " | " << c.text << " " << c.pt;
    EXPECT_EQ(h->is_heading, std::string(c.style).size() > 0) << c.text;
  }
  // A body size at or below 1 divides by 1.
  auto h = para("Общие сведения", 1.2);
  _apply_styles({h}, 0.0);
  EXPECT_EQ(h->style, "Heading 2");
}

TEST(MergeHeadingRuns, JoinsOneLevelOnly) {
  auto a = para("ПОЛОЖЕНИЕ О ПОРЯДКЕ  ", 16, 350, 400);
  auto b = para(" ПРИЁМА ДОКУМЕНТОВ", 16, 410, 460);
  a->style = b->style = "Heading 1";
  auto out = _merge_heading_runs({a, b});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(a->text, "ПОЛОЖЕНИЕ О ПОРЯДКЕ ПРИЁМА ДОКУМЕНТОВ");
  EXPECT_EQ(a->top, 350);
  EXPECT_EQ(a->bottom, 460);

  auto c = para("А"), d = para("Б"), e = para("В");
  c->style = e->style = "Heading 2";
  auto t = std::make_shared<Table>();
  EXPECT_EQ(_merge_heading_runs({c, t, e}).size(), 3u);
  d->style = "Heading 2";
  c->style = "Heading 1";
  EXPECT_EQ(_merge_heading_runs({c, d}).size(), 2u);
  auto l1 = para("x"), l2 = para("y");
  l1->style = l2->style = "List Bullet";
  EXPECT_EQ(_merge_heading_runs({l1, l2}).size(), 2u);
  EXPECT_TRUE(_merge_heading_runs({}).empty());
}

// Two heads of one style one under the other are one head over two lines
// only where the page sets them so: at one size, read up to a point apart,
// and no further apart than a line is high. An order's company name over
// two lines at 12 pt joins; its title "ПРИКАЗ" 0.9 cm lower at 14 pt does
// not, nor does a head of the name's size set as far down.
TEST(MergeHeadingRuns, OnlyTheLinesOfOneHeadJoin) {
  const struct {
    const char* what;
    double upper_pt, lower_pt;
    int lower_top;  // the upper line stands at 240..294 (54 px)
    bool joined;
  } cases[] = {
      {"the next line of the name", 12, 12, 306, true},
      {"a title's second line read a point smaller", 14, 13, 320, true},
      {"a line right under, no further down than a line is high", 12, 12, 294 + 54, true},
      {"the title 0.9 cm lower, in larger type", 12, 14, 473, false},
      {"larger type right under", 12, 14, 306, false},
      {"a head of the same size far lower", 12, 12, 294 + 55, false},
  };
  for (const auto& c : cases) {
    auto upper = para("ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ", c.upper_pt, 240, 294);
    auto lower = para("ПРИКАЗ", c.lower_pt, c.lower_top, c.lower_top + 40);
    upper->style = lower->style = "Heading 2";
    const auto out = _merge_heading_runs({upper, lower});
    EXPECT_EQ(out.size(), c.joined ? 1u : 2u) << c.what;
    EXPECT_EQ(upper->text, c.joined ? "ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ ПРИКАЗ"
                                    : "ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ")
        << c.what;
  }
  // The whole order's head: the name's two lines join, the title stands
  // apart with its own size and place.
  auto name1 = para("ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ", 12, 240, 294);
  auto name2 = para("«УРАЛЬСКАЯ МЕБЕЛЬНАЯ ФАБРИКА»", 12, 306, 341);
  auto title = para("ПРИКАЗ", 14.1, 473, 513);
  name1->style = name2->style = title->style = "Heading 2";
  const auto out = _merge_heading_runs({name1, name2, title});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(name1->text, "ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ «УРАЛЬСКАЯ МЕБЕЛЬНАЯ ФАБРИКА»");
  EXPECT_EQ(name1->bottom, 341);
  EXPECT_EQ(element_as<Paragraph>(out[1]), title);
  EXPECT_EQ(title->text, "ПРИКАЗ");
}

// A centred head's line that stops where the next line's first word would
// have fitted was broken by the page's setter: the head keeps the break.
// The order's company name stands centred in a text 2080 px wide, its first
// line 1390 px; wrapped by width, the first line fills the text and the word
// goes on after a space. Lines merged by the flow end at the text's right
// edge: a centred line's width is told by its left edge alone. A head at
// the left tells no width and joins as before.
TEST(MergeHeadingRuns, ACentredLineBrokenByChoiceKeepsItsBreak) {
  const struct {
    const char* what;
    int upper_left, upper_right;
    const char* align;
    const char* joined;
  } cases[] = {
      {"centred, ended by choice", 581, 1971, "center",
       "ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ\n«УРАЛЬСКАЯ МЕБЕЛЬНАЯ ФАБРИКА»"},
      {"centred, merged by the flow (right at the text's edge)", 581, 2316, "center",
       "ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ\n«УРАЛЬСКАЯ МЕБЕЛЬНАЯ ФАБРИКА»"},
      {"centred, wrapped where the word did not fit", 300, 2252, "center",
       "ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ «УРАЛЬСКАЯ МЕБЕЛЬНАЯ ФАБРИКА»"},
      {"at the left", 236, 1626, "left",
       "ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ «УРАЛЬСКАЯ МЕБЕЛЬНАЯ ФАБРИКА»"},
  };
  for (const auto& c : cases) {
    auto name1 = para("ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ", 12, 240, 294);
    auto name2 = para("«УРАЛЬСКАЯ МЕБЕЛЬНАЯ ФАБРИКА»", 12, 306, 350);
    auto body = para("Текст приказа, набранный во всю ширину.", 12, 500, 544);
    name1->left = c.upper_left, name1->right = c.upper_right;
    name2->left = 700, name2->right = 1800;
    body->left = 236, body->right = 2316;
    name1->align = name2->align = c.align;
    name1->style = name2->style = "Heading 2";
    const auto out = _merge_heading_runs({name1, name2, body});
    ASSERT_EQ(out.size(), 2u) << c.what;
    EXPECT_EQ(name1->text, c.joined) << c.what;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
