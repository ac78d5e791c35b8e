// Per-character styles: the list follows the typed text and becomes runs.
#include <gtest/gtest.h>

#include "model/styles.hpp"

using namespace orvanta::retoucher;

namespace {

// The values are positional: bold, italic, family, size factor, colour. Reordering the fields of
// CharStyle would silently change what these constants mean.
const CharStyle PLAIN{};
const CharStyle BOLD{true, false, "", 1.0, ""};
const CharStyle RED{false, false, "", 1.0, "#ff0000"};
const CharStyle BIG{false, false, "", 1.5, ""};

// The lengths of text and list are not compared here, so a test can build a line whose list does
// not fit.
LineEdit with_styles(const std::string& text, std::vector<CharStyle> attrs) {
  LineEdit e;
  e.text = text;
  e.attrs = std::move(attrs);
  return e;
}

}  // namespace

// Covers how the list is made from the line's own style, when it is kept or rebuilt, and how
// single styles are read.
TEST(CharStyles, BaseEnsureAndStyleAt) {
  LineEdit e;
  e.bold = true;
  // A size factor of 0 is read as 1.0, as the base style below shows.
  e.size_k = 0.0;
  const CharStyle base = _base_style(e);
  EXPECT_EQ(base, (CharStyle{true, false, "", 1.0, ""}));

  e.text = "пять!";
  auto& a = _ensure_attrs(e);
  ASSERT_EQ(a.size(), 5u);  // code points, not bytes
  a[1].i = true;
  EXPECT_FALSE((*e.attrs)[0].i);
  // The count fits the text, so the same list comes back and references taken earlier stay usable.
  EXPECT_EQ(&_ensure_attrs(e), &a);

  e.attrs->pop_back();  // four entries for five characters: rebuilt
  // A rebuilt list starts from the base style throughout, so the italic set on character 1 is gone
  // as well.
  EXPECT_EQ(_ensure_attrs(e), std::vector<CharStyle>(5, base));

  // Positions are clamped to the ends of the text: -3 reads the first character and 99 the last.
  EXPECT_EQ(_style_at(e, -3), base);
  (*e.attrs)[4].c = "#00ff00";
  EXPECT_EQ(_style_at(e, 99).c, "#00ff00");

  // Reading a line's styles makes no list: the edit stays as the user left it.
  LineEdit empty;
  // With no characters to read from, the answer is the line's own style.
  empty.italic = true;
  EXPECT_TRUE(_style_at(empty, 0).i);
  LineEdit plain;
  plain.text = "два";
  plain.bold = true;
  EXPECT_TRUE(_style_at(plain, 1).b);
  EXPECT_EQ(char_styles(plain), std::vector<CharStyle>(3, _base_style(plain)));
  EXPECT_FALSE(empty.attrs);
  EXPECT_FALSE(plain.attrs);
}

// A missing list and an empty one both count as uniform, even when the line has text. One
// differing size factor is enough to break uniformity.
TEST(CharStyles, Uniformity) {
  LineEdit e;
  e.text = "abc";
  EXPECT_TRUE(_attrs_uniform(e));
  e.attrs = std::vector<CharStyle>{};
  EXPECT_TRUE(_attrs_uniform(e));
  e.attrs = std::vector<CharStyle>(3, PLAIN);
  EXPECT_TRUE(_attrs_uniform(e));
  (*e.attrs)[2].k = 1.25;
  EXPECT_FALSE(_attrs_uniform(e));
}

// Characters kept at the start and end of the text keep their styles. New ones take the style of
// the character before the changed part, or the first old style when the change is at the very
// start.
TEST(CharStyles, RemapTable) {
  struct Row {
    std::string from;
    std::vector<CharStyle> styles;
    std::string to;
    std::vector<CharStyle> want;
  };
  // The common start is matched before the common end. For "aa" to "aaa" both old letters are kept
  // and the third is new, so it takes the bold of the second; matching from the end would give two
  // reds.
  const std::vector<Row> rows = {
      {"abc", {PLAIN, BOLD, PLAIN}, "abXc", {PLAIN, BOLD, BOLD, PLAIN}},  // X takes b's bold
      {"abc", {RED, BOLD, PLAIN}, "Xabc", {RED, RED, BOLD, PLAIN}},        // X takes a's style
      {"abc", {RED, BOLD, PLAIN}, "xyz", {RED, RED, RED}},
      {"abc", {RED, BOLD, PLAIN}, "", {}},
      {"abc", {RED, BOLD, BIG}, "ac", {RED, BIG}},
      {"aXc", {RED, BOLD, PLAIN}, "aYc", {RED, RED, PLAIN}},  // Y takes a's, not X's
      {"aa", {RED, BOLD}, "aaa", {RED, BOLD, BOLD}},
      {"aaa", {RED, BOLD, BIG}, "aa", {RED, BOLD}},
      {"", {}, "ab", {PLAIN, PLAIN}},
      {"ёж", {BOLD, RED}, "ёжик", {BOLD, RED, RED, RED}},
      {"a😀c", {PLAIN, BIG, RED}, "a😀😀c", {PLAIN, BIG, BIG, RED}},
  };
  for (const auto& r : rows) {
    LineEdit e = with_styles(r.from, r.styles);
    // The list is changed in place by comparing the old text with the new one, so the call must
    // come before the line's text is replaced.
    EXPECT_EQ(_remap_attrs(e, r.to), r.want) << r.from << " → " << r.to;
    EXPECT_EQ(*e.attrs, r.want);
    EXPECT_EQ(e.text, r.from);  // the caller sets the text
  }
  // The same text changes nothing.
  LineEdit same = with_styles("abc", {PLAIN, BOLD, PLAIN});
  auto* before = &*same.attrs;
  EXPECT_EQ(&_remap_attrs(same, "abc"), before);
}

// No runs at all is the answer whenever a list adds nothing or cannot be used: one style
// throughout, empty text, a count that differs from the text, or no list.
TEST(CharStyles, RunsTable) {
  struct Row {
    std::string text;
    std::optional<std::vector<CharStyle>> styles;
    std::optional<std::vector<StyleRun>> want;
  };
  // A factor of 0 comes out as 1.0, so this character's run is expected to equal PLAIN.
  CharStyle zero_k = PLAIN;
  zero_k.k = 0.0;
  CharStyle one_k = BOLD;
  const std::vector<Row> rows = {
      {"ab", std::vector<CharStyle>{PLAIN, BOLD}, std::vector<StyleRun>{{"a", PLAIN}, {"b", BOLD}}},
      {"abc", std::vector<CharStyle>{BOLD, BOLD, BOLD}, std::nullopt},
      {"", std::vector<CharStyle>{}, std::nullopt},
      {"abc", std::vector<CharStyle>{BOLD, BOLD}, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"a\nbc", std::vector<CharStyle>{PLAIN, PLAIN, RED, RED},
       std::vector<StyleRun>{{"a\n", PLAIN}, {"bc", RED}}},
      {"жжёё", std::vector<CharStyle>{BIG, BIG, zero_k, one_k},
       std::vector<StyleRun>{{"жж", BIG}, {"ё", PLAIN}, {"ё", BOLD}}},
  };
  for (const auto& r : rows) EXPECT_EQ(_runs_from_attrs(r.text, r.styles), r.want) << r.text;
}

// A style is foreign when all characters share it and it differs from the line's own. The same
// bold list stops being foreign once the line itself is bold.
TEST(CharStyles, CommonForeignStyleOnlyWhenEveryCharacterShareIt) {
  LineEdit e = with_styles("abc", {BOLD, BOLD, BOLD});
  EXPECT_EQ(common_foreign_style(e.text, e), BOLD);
  e.bold = true;  // the line itself is bold: nothing foreign
  EXPECT_EQ(common_foreign_style(e.text, e), std::nullopt);
  LineEdit mixed = with_styles("abc", {BOLD, PLAIN, BOLD});
  EXPECT_EQ(common_foreign_style(mixed.text, mixed), std::nullopt);
  // Three styles for four characters cannot be matched to the text, so no common style is
  // reported.
  LineEdit misfit = with_styles("abcd", {BOLD, BOLD, BOLD});
  EXPECT_EQ(common_foreign_style(misfit.text, misfit), std::nullopt);
}
