// Undo snapshots, the history over all pages, restoring synthetic boxes, the
// reset and the remapping of edits onto a new markup.
#include <gtest/gtest.h>

#include "model/history.hpp"
#include "model/record_json.hpp"
#include "window_support.hpp"

using namespace editor_test;

namespace {

LineEdit full_edit() {
  LineEdit e;
  e.text = "Новый текст\nвторая строка";
  e.bold = true;
  e.italic = true;
  e.family = "sans";
  e.size_k = 1.0;
  e.color = "#123456";
  e.align = "center";
  e._box = make_line(2, "Старый текст", 0.1, 0.2);
  e.attrs = std::vector<CharStyle>(25, CharStyle{false, true, "mono", 1.25, ""});
  e.frame = BlockFrame{true, 0.1, 0.2, 0.5, 0.1, 12.5};
  e.is_new = true;
  return e;
}

// A new text block appended to the current page of two lines, as the add command makes it.
void add_block(TestWindow& w, const std::string& text) {
  LineBox nb = make_line(2, "", 0.4, 0.6);
  nb.nb = true;
  w._boxes().push_back(nb);
  LineEdit& blk = w._ensure_edit(2);
  blk.is_new = true;
  blk.text = text;
}

}  // namespace

TEST(UndoSnapshot, CanonicalTextReadsBackEqual) {
  std::map<int, PageState> pages;
  pages[2].edits[10] = full_edit();
  pages[2].edits[2] = full_edit();
  pages[10].edits[0] = full_edit();
  pages[5];  // no edits: left out
  const UndoSnapshot s = snapshot_text(pages);
  EXPECT_LT(s.find("\"10\": {"), s.find("\"2\": {"));
  const size_t page2 = s.find("\"2\": {");
  EXPECT_LT(s.find("\"2\": {\"_box\"", page2), s.find("\"10\": {\"_box\"", page2));
  EXPECT_EQ(s.find("\"5\""), std::string::npos);
  EXPECT_NE(s.find("Новый текст\\nвторая строка"), std::string::npos);
  EXPECT_NE(s.find("\"size_k\": 1.0"), std::string::npos);
  EXPECT_NE(s.find("\"_box\": {\"align\""), std::string::npos);  // "_box" sorts before "align"
  EXPECT_EQ(s.find('\n'), std::string::npos);
  EXPECT_EQ(s.find("\\u04"), std::string::npos);  // Cyrillic written as itself

  const auto back = parse_snapshot(s);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at(2).at(10), full_edit());
  EXPECT_EQ(back.at(10).at(0), full_edit());
  std::map<int, PageState> again;
  for (const auto& [p, m] : back) again[p].edits = m;
  EXPECT_EQ(snapshot_text(again), s);
  EXPECT_EQ(snapshot_text({}), "{}");

  for (const char* bad : {"", "[]", "{\"x\": {}}", "{\"1\": {\"02\": {}}}", "{\"1\": []}", "{\"1\": {\"2\": 5}}"})
    EXPECT_THROW(parse_snapshot(bad), std::exception) << bad;
}

TEST(UndoHistory, PushUndoRedoAndTheLimit) {
  TestWindow w;
  ASSERT_EQ(w._hist, std::vector<UndoSnapshot>{"{}"});
  EXPECT_EQ(w._hist_pos, 0);
  EXPECT_FALSE(w.undo_btn->isEnabled());
  EXPECT_FALSE(w.redo_btn->isEnabled());
  w._undo();
  w._redo();
  EXPECT_EQ(w._hist_pos, 0);

  w.pages[0] = marked_page(3);
  auto change = [&](const std::string& text) {
    w._ensure_edit(0).text = text;
    w._after_change();
  };
  change("один");
  change("два");
  change("три");
  EXPECT_EQ(w._hist.size(), 4u);
  w._push_hist();  // unchanged: nothing added
  EXPECT_EQ(w._hist.size(), 4u);

  w._undo();
  w._undo();
  EXPECT_EQ(w._edits().at(0).text, "один");
  EXPECT_TRUE(w.redo_btn->isEnabled());
  w._push_hist();  // equal to the entry at the position: the redo tail stays
  EXPECT_EQ(w._hist.size(), 4u);
  change("четыре");  // a change after two undos cuts both
  EXPECT_EQ(w._hist.size(), 3u);
  EXPECT_FALSE(w.redo_btn->isEnabled());
  w._redo();
  EXPECT_EQ(w._edits().at(0).text, "четыре");

  // push false records nothing.
  w._ensure_edit(1).text = "без шага";
  w._after_change(false);
  EXPECT_EQ(w._hist.size(), 3u);

  for (int k = 0; k < 81; ++k) change("шаг " + std::to_string(k));
  EXPECT_EQ(w._hist.size(), 80u);
  EXPECT_EQ(w._hist_pos, 79);
  while (w._hist_pos > 0) w._undo();
  EXPECT_FALSE(w._edits().empty());  // the empty start is gone
}

TEST(UndoHistory, RestoreRebuildsSyntheticBoxes) {
  TestWindow w;
  w.pages[0] = marked_page(10);
  // An edit at 12, beyond the list: placeholders at 10 and 11, its copy at 12.
  LineEdit e;
  e.text = "сирота";
  e._box = make_line(12, "было", 0.5, 0.5);
  std::map<int, PageState> saved;
  saved[0].edits[12] = e;
  w._restore(snapshot_text(saved));
  auto& boxes = w._boxes();
  ASSERT_EQ(boxes.size(), 13u);
  EXPECT_TRUE(boxes[10].nb);
  EXPECT_EQ(boxes[10].w, 0.0);
  EXPECT_EQ(boxes[10].conf, 0.0);
  EXPECT_EQ(boxes[11].i, 11);
  EXPECT_TRUE(boxes[12].orph);
  EXPECT_EQ(boxes[12].i, 12);
  EXPECT_EQ(boxes[12].text, "было");

  // Undo of a new block's creation removes its edit and trailing box, and the selection.
  TestWindow v;
  v.pages[0] = marked_page(2);
  add_block(v, "новый блок");
  v._select(2);
  v._after_change();
  ASSERT_EQ(v._hist.size(), 2u);
  v._undo();
  EXPECT_TRUE(v._edits().empty());
  EXPECT_EQ(v._boxes().size(), 2u);
  EXPECT_FALSE(v._sel);
  v._redo();  // back with its box rebuilt from its copy
  ASSERT_EQ(v._boxes().size(), 3u);
  EXPECT_TRUE(v._boxes()[2].nb);
  EXPECT_FALSE(v._boxes()[2].orph);

  // A synthetic tail box that a restored edit uses stays with all before it.
  TestWindow u;
  u.pages[0] = marked_page(1);
  LineBox a = make_line(1, "", 0.1, 0.5), b = make_line(2, "", 0.1, 0.6);
  a.nb = b.nb = true;
  u._boxes().push_back(a);
  u._boxes().push_back(b);
  std::map<int, PageState> only_b;
  LineEdit on_b;
  on_b.text = "x";
  on_b._box = b;
  only_b[0].edits[2] = on_b;
  u._restore(snapshot_text(only_b));
  EXPECT_EQ(u._boxes().size(), 3u);

  // A snapshot that does not read changes nothing.
  const auto before = snapshot_text(u.pages);
  u._restore("{\"0\": [");
  EXPECT_EQ(snapshot_text(u.pages), before);
}

TEST(UndoHistory, ResetOfThreePagesComesBackWithOneUndo) {
  TestWindow w;
  for (int p : {0, 1, 2}) w.pages[p] = marked_page(2);
  for (int p : {0, 1, 2}) {
    w.cur = p;
    w._ensure_edit(0).text = "правка " + std::to_string(p);
  }
  // Page 2's edit sits on a new block box.
  add_block(w, "блок");
  w._after_change();

  w.answer = QMessageBox::No;
  w._reset_all();
  EXPECT_EQ(w.boxes.back().text, QString::fromUtf8("Убрать все правки (4) со всех страниц?"));
  EXPECT_EQ(w.boxes.back().title, QString::fromUtf8("Сбросить правки"));
  EXPECT_FALSE(w._edits().empty());

  w.answer = QMessageBox::Yes;
  w._reset_all();
  for (const auto& [p, st] : w.pages) EXPECT_TRUE(st.edits.empty());
  EXPECT_EQ(w._boxes().size(), 2u);
  EXPECT_EQ(w.count_lbl->text(), QString::fromUtf8("Правок: 0"));
  w._undo();
  for (const auto& [p, st] : w.pages) EXPECT_FALSE(st.edits.empty()) << p;
  ASSERT_EQ(w._boxes().size(), 3u);
  EXPECT_TRUE(w._boxes()[2].nb);

  const size_t asked = w.boxes.size();
  TestWindow empty;
  empty._reset_all();
  EXPECT_TRUE(empty.boxes.empty());
  (void)asked;
}

TEST(Remap, EditsFollowTheirLines) {
  auto edit_on = [](const LineBox& b) {
    LineEdit e;
    e.text = "правка";
    e._box = b;
    return e;
  };
  struct Row {
    const char* name;
    std::vector<LineBox> old_boxes;  // the edits' `_box`, keyed by position
    std::vector<LineBox> new_boxes;
    std::vector<int> want_keys;      // new key of each edit, in old order
    size_t want_size;
  };
  const LineBox at0 = make_line(0, "a", 0.0, 0.5, 0.3, 0.02);
  LineBox moved = at0;
  moved.x = 0.03;  // distance exactly 0.03
  LineBox too_far = at0;
  too_far.x = 0.0301;
  LineBox nb = make_line(1, "", 0.5, 0.5);
  nb.nb = true;
  LineBox orph_there = at0;
  orph_there.orph = true;
  const std::vector<Row> rows = {
      {"0.03 matches", {at0}, {moved}, {0}, 1},
      {"0.0301 does not", {at0}, {too_far}, {1}, 2},
      {"lower old index wins the shared nearest box", {at0, moved}, {at0}, {0, 1}, 2},
      {"new block appended with nb, never matched", {nb}, {nb, at0}, {2}, 3},
      {"synthetic boxes are never claimed", {at0}, {orph_there}, {1}, 2},
      {"empty list: all synthetic, in old order", {at0, nb}, {}, {0, 1}, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EditMap old;
    for (size_t k = 0; k < r.old_boxes.size(); ++k) old[static_cast<int>(k) * 5] = edit_on(r.old_boxes[k]);
    std::vector<LineBox> boxes = r.new_boxes;
    const EditMap out = EditorWindow::_remap_edits(old, boxes);
    std::vector<int> keys;
    for (const auto& [k, e] : old) {
      for (const auto& [nk, ne] : out)
        if (ne._box == e._box && std::find(keys.begin(), keys.end(), nk) == keys.end()) {
          keys.push_back(nk);
          break;
        }
    }
    EXPECT_EQ(keys, r.want_keys);
    ASSERT_EQ(boxes.size(), r.want_size);
    for (size_t j = r.new_boxes.size(); j < boxes.size(); ++j) {
      EXPECT_EQ(boxes[j].i, static_cast<int>(j));
      EXPECT_EQ(boxes[j].orph, !boxes[j].nb);
    }
  }
  // An edit without its copy is left out.
  EditMap bare;
  bare[0].text = "x";
  std::vector<LineBox> none;
  EXPECT_TRUE(EditorWindow::_remap_edits(bare, none).empty());
}
