// The edit records: what counts as a deletion or a no-op, how an edit is made
// from its line, how synthetic boxes leave the end of the list, and the JSON
// copy of an edit.
#include <gtest/gtest.h>

#include <functional>

#include "model/record_json.hpp"
#include "model/records.hpp"
#include "model/styles.hpp"

using namespace orvanta::retoucher;

namespace {

LineBox line(const std::string& text, bool bold = false, const std::string& align = "left",
             const std::string& ff = "serif") {
  LineBox b;
  b.text = text;
  b.b = bold;
  b.align = align;
  b.ff = ff;
  b.x = 0.1, b.y = 0.2, b.w = 0.5, b.h = 0.02, b.mw = 0.6;
  b.wds = {{0.1, 0.3}, {0.35, 0.6}};
  b.bg = "#f0ece0", b.ink = "#202040", b.pt = 12.0, b.conf = 91.5;
  return b;
}

LineEdit same_as(const LineBox& b) {
  LineEdit e;
  e.text = b.text;
  e.bold = b.b;
  e.align = b.align;
  e._box = b;
  return e;
}

PageState page_with(std::vector<LineBox> boxes) {
  PageState st = _new_state();
  st.meta = BoxesMeta{};
  st.meta->w = 1000, st.meta->h = 1400;
  for (size_t k = 0; k < boxes.size(); ++k) boxes[k].i = static_cast<int>(k);
  st.meta->boxes = std::move(boxes);
  return st;
}

LineBox new_block_box() {
  LineBox b = line("");
  b.nb = true;
  b.conf = 100.0;
  return b;
}

}  // namespace

TEST(EditRecords, DeletedAndNoopCases) {
  const LineBox box = line("Договор поставки", false, "left", "serif");
  struct Row {
    const char* name;
    std::function<void(LineEdit&)> change;
    bool deleted, noop;
  };
  const std::vector<Row> rows = {
      {"unchanged", [](LineEdit&) {}, false, true},
      {"family = box's own", [](LineEdit& e) { e.family = "serif"; }, false, true},
      {"size_k 1.004", [](LineEdit& e) { e.size_k = 1.004; }, false, true},
      {"size_k 0 counts as 1", [](LineEdit& e) { e.size_k = 0.0; }, false, true},
      {"empty align keeps the box's", [](LineEdit& e) { e.align.clear(); }, false, true},
      {"size_k 1.006", [](LineEdit& e) { e.size_k = 1.006; }, false, false},
      {"size_k 0.994", [](LineEdit& e) { e.size_k = 0.994; }, false, false},
      {"italic", [](LineEdit& e) { e.italic = true; }, false, false},
      {"bold", [](LineEdit& e) { e.bold = true; }, false, false},
      {"any colour", [](LineEdit& e) { e.color = "#000000"; }, false, false},
      {"other family", [](LineEdit& e) { e.family = "sans"; }, false, false},
      {"align right", [](LineEdit& e) { e.align = "right"; }, false, false},
      {"trailing blank is a change", [](LineEdit& e) { e.text += " "; }, false, false},
      {"blank text erases", [](LineEdit& e) { e.text = " "; }, true, false},
      {"empty text erases", [](LineEdit& e) { e.text.clear(); }, true, false},
      {"non-breaking space only erases", [](LineEdit& e) { e.text = "\u00a0\u2003"; }, true, false},
      {"frame equal to the line", [&](LineEdit& e) { e.frame = BlockFrame{std::nullopt, box.x, box.y, box.w, box.h, 0}; },
       false, false},
      {"one bold character", [](LineEdit& e) {
         e.attrs = std::vector<CharStyle>(16, CharStyle{});
         (*e.attrs)[3].b = true;
       }, false, false},
      {"styles equal to the line", [](LineEdit& e) { e.attrs = std::vector<CharStyle>(16, CharStyle{}); },
       false, true},
      {"new block, blanks only", [](LineEdit& e) { e.is_new = true, e.text = "  "; }, false, true},
      {"new block, one character", [](LineEdit& e) { e.is_new = true, e.text = "x"; }, false, false},
      {"new block with a frame and no text", [](LineEdit& e) {
         e.is_new = true, e.text = "", e.frame = BlockFrame{};
       }, false, true},
  };
  for (const auto& r : rows) {
    LineEdit e = same_as(box);
    r.change(e);
    EXPECT_EQ(_is_deleted(e), r.deleted) << r.name;
    EXPECT_EQ(_is_noop(box, e), r.noop) << r.name;
  }
  // A line whose own text is blank is not changed by a blank edit.
  const LineBox blank = line(" ");
  LineEdit e = same_as(blank);
  EXPECT_TRUE(_is_deleted(e));
  EXPECT_TRUE(_is_noop(blank, e));
}

TEST(EditRecords, EnsureEditCopiesTheLineOnce) {
  PageState st = page_with({line("Первая", true, "center"), line("", false, "")});
  LineEdit& e = ensure_edit(st, 0);
  EXPECT_EQ(e.text, "Первая");
  EXPECT_TRUE(e.bold);
  EXPECT_FALSE(e.italic);
  EXPECT_EQ(e.family, "");
  EXPECT_EQ(e.size_k, 1.0);
  EXPECT_EQ(e.color, "");
  EXPECT_EQ(e.align, "center");
  ASSERT_TRUE(e._box);
  EXPECT_EQ(*e._box, st.meta->boxes[0]);
  e.text = "Другая";
  EXPECT_EQ(&ensure_edit(st, 0), &e);
  EXPECT_EQ(ensure_edit(st, 0).text, "Другая");

  const LineEdit& bare = ensure_edit(st, 1);
  EXPECT_EQ(bare.align, "left");
  EXPECT_EQ(bare.text, "");

  // No line at the index, and no page markup at all: refused, nothing stored.
  EXPECT_THROW(ensure_edit(st, 2), std::invalid_argument);
  EXPECT_THROW(ensure_edit(st, -1), std::invalid_argument);
  PageState bare_page = _new_state();
  EXPECT_THROW(ensure_edit(bare_page, 0), std::invalid_argument);
  EXPECT_EQ(st.edits.size(), 2u);

  // Two states never share their edits.
  PageState a = _new_state(), b = _new_state();
  a.edits[0] = LineEdit{};
  EXPECT_TRUE(b.edits.empty());
}

TEST(EditRecords, BoxAtPrefersTheEditsCopy) {
  PageState st = page_with({line("Старая")});
  LineEdit& e = ensure_edit(st, 0);
  st.meta->boxes[0].text = "После новой разметки";
  ASSERT_NE(box_at(st, 0), nullptr);
  EXPECT_EQ(box_at(st, 0)->text, "Старая");
  EXPECT_EQ(box_at(st, 0), &*e._box);
  EXPECT_EQ(box_at(st, 1), nullptr);
  EXPECT_EQ(box_at(st, -1), nullptr);
  PageState none = _new_state();
  EXPECT_EQ(box_at(none, 0), nullptr);
}

TEST(EditRecords, DropIfNoopAndSyntheticBoxes) {
  // An unchanged edit of a recognised line goes; the box list stays.
  PageState st = page_with({line("a"), line("b")});
  ensure_edit(st, 1);
  EXPECT_FALSE(drop_if_noop(st, 1));
  EXPECT_TRUE(st.edits.empty());
  EXPECT_EQ(st.meta->boxes.size(), 2u);

  // Two blank new blocks at the end: dropping the last takes its box, the
  // one before it only loses its edit while another box follows.
  std::vector<LineBox> boxes(40, line("x"));
  boxes.push_back(new_block_box());
  boxes.push_back(new_block_box());
  PageState two = page_with(boxes);
  for (int i : {40, 41}) {
    LineEdit& e = ensure_edit(two, i);
    e.is_new = true;
    e.text = " ";
  }
  EXPECT_FALSE(drop_if_noop(two, 40));
  EXPECT_EQ(two.meta->boxes.size(), 42u);
  EXPECT_FALSE(two.edits.count(40));
  EXPECT_TRUE(drop_if_noop(two, 41));
  EXPECT_EQ(two.meta->boxes.size(), 41u);
  EXPECT_TRUE(two.meta->boxes.back().nb);

  // drop_synthetic: only a synthetic last box, only a valid index.
  PageState s = page_with({line("a"), new_block_box()});
  EXPECT_FALSE(drop_synthetic(s, -1));
  EXPECT_FALSE(drop_synthetic(s, 2));
  EXPECT_FALSE(drop_synthetic(s, 0));
  EXPECT_TRUE(drop_synthetic(s, 1));
  EXPECT_FALSE(drop_synthetic(s, 0));
  EXPECT_EQ(s.meta->boxes.size(), 1u);
  PageState nomarkup = _new_state();
  EXPECT_FALSE(drop_synthetic(nomarkup, 0));
}

TEST(EditRecords, JsonCopyKeepsEveryFieldAndKind) {
  LineEdit e;
  e.text = "Строка \"в кавычках\"\nвторая\\";
  e.bold = true;
  e.family = "sans";
  e.size_k = 1.0;
  e.color = "#102030";
  e.align = "justify";
  LineBox b = line("Старая");
  b.nb = true;
  e._box = b;
  e.attrs = std::vector<CharStyle>(3, CharStyle{true, false, "mono", 1.25, "#ff0000"});
  e.frame = BlockFrame{true, 0.1, 0.2, 0.3, 0.4, -12.5};
  e.is_new = true;
  const std::string text = edit_text(e);
  EXPECT_NE(text.find("\"size_k\": 1.0"), std::string::npos) << text;
  EXPECT_NE(text.find("\"nb\": 1,"), std::string::npos) << text;
  EXPECT_NE(text.find("Строка \\\"в кавычках\\\"\\nвторая\\\\"), std::string::npos) << text;
  EXPECT_LT(text.find("\"_box\""), text.find("\"align\""));
  const LineEdit back = edit_from_text(text);
  EXPECT_EQ(back, e);
  EXPECT_EQ(edit_text(back), text);

  // Absent optional parts stay absent; a frame without hUser keeps none.
  LineEdit plain;
  plain.frame = BlockFrame{std::nullopt, 0, 0, 0.5, 0.1, 0};
  const std::string ptext = edit_text(plain);
  EXPECT_EQ(ptext.find("attrs"), std::string::npos);
  EXPECT_EQ(ptext.find("hUser"), std::string::npos);
  EXPECT_EQ(ptext.find("\"new\""), std::string::npos);
  EXPECT_EQ(edit_from_text(ptext), plain);

  // A style list that only repeats the line's own style is no change: it is
  // written as none, while one restyled character keeps the whole list.
  LineEdit listed;
  listed.text = "три";
  listed.bold = true;
  listed.attrs = std::vector<CharStyle>(3, _base_style(listed));
  LineEdit unlisted = listed;
  unlisted.attrs.reset();
  EXPECT_EQ(edit_text(listed), edit_text(unlisted));
  (*listed.attrs)[1].i = true;
  EXPECT_NE(edit_text(listed).find("attrs"), std::string::npos);

  // Copies compare equal as texts exactly when they are equal.
  LineEdit other = e;
  other.frame->rot = -12.0;
  EXPECT_NE(edit_text(other), text);
  EXPECT_THROW(edit_from_text("{\"bold\": \"да\"}"), std::exception);
  EXPECT_THROW(edit_from_text("[1, 2"), std::exception);
}
