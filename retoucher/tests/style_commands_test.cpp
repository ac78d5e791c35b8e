// Restyling: the selected characters of the field or the whole line, the
// size box, refusals; and the family keys against inkpatch's own.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>

#include <cmath>
#include <filesystem>

#include "commands_support.hpp"
#include "model/styles.hpp"
#include "window/families.hpp"

using namespace editor_test;
using orvanta::retoucher::StyleChange;

namespace {

// Only b is set, so a test that applies this change shows what a change of weight alone does to
// the line's other styles.
StyleChange bold(bool on) {
  StyleChange s;
  s.b = on;
  return s;
}

// The mask has one letter per entry of attrs, which means per code point and not per UTF-16 unit.
// An edit that has no attrs gives an empty mask, so it cannot match a row that expects letters.
std::string bold_mask(const LineEdit& e) {
  std::string m;
  if (e.attrs)
    for (const auto& s : *e.attrs) m += s.b ? 'B' : '.';
  return m;
}

// %1 takes the number of characters restyled, counted in code points. The status label is compared
// for equality, so this text must match the window's wording exactly.
const QString FRAGMENT_NOTE = QString::fromUtf8("Оформление применено к выделенному фрагменту (%1 симв.). "
                                                "Снимите выделение, чтобы менять весь блок.");

}  // namespace

// Each row starts from a fresh one-line page, applies its changes in order and compares the edit,
// the status and the number of undo steps. Selection ends are exclusive: 2..6 restyles the four
// characters 2, 3, 4 and 5.
TEST(StyleCommands, FragmentOrWholeLine) {
  struct Row {
    const char* name;
    std::string text;
    std::optional<std::pair<int, int>> sel;  // UTF-16 positions in the field
    std::vector<StyleChange> changes;
    std::string mask;        // bold per code point ("" when no edit is left)
    bool line_bold;
    std::string align;
    QString status;          // "" : untouched
    int steps;
  };
  // Alignment belongs to the line and not to characters, so its row expects no bold and no
  // fragment note in spite of the selection.
  StyleChange centre;
  centre.align = "center";
  StyleChange mono;
  mono.f = "mono";
  // In the emoji row the emoji fills UTF-16 units 1 and 2, so units 3..5 are "B" and "c". These
  // are code points 2 and 3, hence "..BB." and a count of 2.
  for (const Row& r : {
           Row{"bold on 2..6", "Договор поставки", std::pair{2, 6}, {bold(true)}, "..BBBB..........", false, "left",
               FRAGMENT_NOTE.arg(4), 1},
           Row{"the whole text selected", "Договор", std::pair{0, 7}, {bold(true)}, "BBBBBBB", true, "left", "", 1},
           Row{"align with a selection", "Договор", std::pair{2, 5}, {centre}, ".......", false, "center", "", 1},
           Row{"bold on then off: no edit left", "Договор", std::nullopt, {bold(true), bold(false)}, "", false,
               "", "", 2},
           Row{"a text with an emoji", "A\U0001F600Bcd", std::pair{3, 5}, {bold(true)}, "..BB.", false, "left",
               FRAGMENT_NOTE.arg(2), 1},
           Row{"a remembered selection past the end is cut", "Договор", std::pair{3, 40}, {bold(true)}, "...BBBB",
               false, "left", FRAGMENT_NOTE.arg(4), 1},
       }) {
    Editor ed(lines_page({{r.text, 10.0, false}}));
    ed.click(0);
    ASSERT_TRUE(ed.w._field) << r.name;
    // A field of 7 characters cannot hold a selection that ends at 40, so that range is written to
    // _last_sel instead. Cut to 3..7 it leaves 4 characters, the number in the note.
    if (r.sel && r.sel->second > ed.w._field->toPlainText().size()) {
      // The selection the field reported before the focus went to the panel.
      ed.w._field->clearFocus();
      ed.w._last_sel = r.sel;
    } else if (r.sel) {
      ed.select_u16(r.sel->first, r.sel->second);
    }
    // Steps are counted from after the click, so opening the field does not enter into the
    // difference. The status is emptied as well, so any text found later comes from the changes.
    const int before = ed.steps();
    ed.w._set_status("");
    for (const auto& c : r.changes) ed.w._apply_style(c);
    const LineEdit* e = ed.edit(0);
    // A line brought back to its original look must lose its edit altogether. The undo history
    // still holds both steps.
    if (r.mask.empty()) {
      EXPECT_EQ(e, nullptr) << r.name;
    } else {
      ASSERT_NE(e, nullptr) << r.name;
      EXPECT_EQ(bold_mask(*e), r.mask) << r.name;
      EXPECT_EQ(e->bold, r.line_bold) << r.name;
      EXPECT_EQ(e->align, r.align) << r.name;
    }
    EXPECT_EQ(ed.w.status_lbl->text(), r.status) << r.name;
    EXPECT_EQ(ed.steps() - before, r.steps) << r.name;
  }
}

// A change of family must reach every character without flattening the other styles. The second
// half checks how a point size becomes a factor of the line's own size.
TEST(StyleCommands, FamilyKeepsABoldWordAndSizesFollowTheBox) {
  Editor ed(lines_page({{"Договор поставки", 10.0, false}, {"Покупатель", 20.0, false}, {"Без размера", 0.0, false}}));
  ed.w._select(0);
  LineEdit& e = ed.w._ensure_edit(0);
  auto& attrs = orvanta::retoucher::_ensure_attrs(e);
  // "Договор " takes indexes 0 to 7, so the second word is 8 to 15. Writing through the reference
  // changes the edit directly, without going through a command.
  for (int k = 8; k < 16; ++k) attrs[size_t(k)].b = true;  // the second word is bold
  StyleChange mono;
  mono.f = "mono";
  ed.w._apply_style(mono);
  ASSERT_TRUE(ed.edit(0));
  EXPECT_EQ(ed.edit(0)->family, "mono");
  for (const auto& s : *ed.edit(0)->attrs) EXPECT_EQ(s.f, "mono");
  EXPECT_EQ(bold_mask(*ed.edit(0)), "........BBBBBBBB");

  struct Row {
    int line;
    double pt;
    std::optional<double> k;  // none: the size box is ignored
  };
  for (const Row& r : {Row{0, 12.0, 1.2}, Row{0, 100.0, 3.0}, Row{1, 4.0, 0.4}, Row{2, 12.0, std::nullopt}}) {
    ed.w._select(r.line);
    ed.w._on_pt(r.pt);
    const LineEdit* le = ed.edit(r.line);
    if (r.k) {
      ASSERT_NE(le, nullptr) << r.pt;
      EXPECT_NEAR(le->size_k, *r.k, 1e-12) << r.pt;
    } else {
      EXPECT_EQ(le, nullptr) << r.pt;
    }
  }
  // Typing "12" in the size box is one change: one step, not "1" then "12".
  ed.w._select(1);
  const int before = ed.steps();
  ed.w.pt_spin->setFocus();
  ed.w.pt_spin->selectAll();
  QTest::keyClicks(ed.w.pt_spin, "12");
  QTest::keyClick(ed.w.pt_spin, Qt::Key_Return);
  EXPECT_EQ(ed.steps() - before, 1);
  EXPECT_NEAR(ed.edit(1)->size_k, 0.6, 1e-12);
}

// A refused change must explain itself in the status and leave neither an edit nor an undo step
// behind.
TEST(StyleCommands, RefusalsLeaveTheModelAlone) {
  Editor ed(lines_page({{"Договор", 10.0, false}}));
  ed.w._select(0);
  const int before = ed.steps();
  // Each entry has a single bad field, so no refusal can hide behind another. "#12345g" has the
  // right length but a digit that is not hexadecimal, and 3.5 lies above the 3.0 at which the size
  // box stops.
  std::vector<StyleChange> bad(6);
  bad[0].f = "comic";
  bad[1].c = "red";
  bad[2].c = "#12345g";
  bad[3].align = "top";
  bad[4].k = std::nan("");
  bad[5].k = 3.5;
  for (const auto& c : bad) {
    // Emptied on each turn, or the message of the previous refusal would satisfy the check below.
    ed.w._set_status("");
    ed.w._apply_style(c);
    EXPECT_FALSE(ed.w.status_lbl->text().isEmpty());
    EXPECT_EQ(ed.edit(0), nullptr);
  }
  ed.w._on_pt(std::nan(""));
  EXPECT_EQ(ed.edit(0), nullptr);
  EXPECT_EQ(ed.steps(), before);

  // A selection that names no line is no selection: nothing is made from it.
  ed.w._sel = 7;
  ed.w._apply_style(bold(true));
  ed.w._on_delete();
  ed.w._on_revert();
  ed.w._on_color_dialog();
  EXPECT_TRUE(ed.w._edits().empty());
}

// The tables are compared position by position, so the order of the keys counts too. FAMILY_ITEMS
// has one extra entry in front, which is why its index is k + 1.
TEST(StyleCommands, FamilyKeysAreInkpatchs) {
  const auto& ink = orvanta::inkpatch::detail::FAMILIES;
  // This has to stop the test on a mismatch, since the loop indexes QT_FAMILY by the length of the
  // other table.
  ASSERT_EQ(orvanta::retoucher::detail::QT_FAMILY.size(), ink.size());
  for (size_t k = 0; k < ink.size(); ++k) {
    EXPECT_STREQ(orvanta::retoucher::detail::QT_FAMILY[k].first, ink[k]);
    EXPECT_STREQ(orvanta::retoucher::detail::FAMILY_ITEMS[k + 1].first, ink[k]);
  }
  EXPECT_STREQ(orvanta::retoucher::detail::FAMILY_ITEMS[0].first, "");
}

TEST(StyleCommands, FieldShowsTheFacesThePageIsDrawnWith) {
  // The field asks for the Windows family; where that is missing it must
  // get the face inkpatch draws the page with, not whatever the platform
  // offers for an unknown name.
  Editor ed(lines_page({{"Строка", 12.0, false}}));
  namespace ink = orvanta::inkpatch::detail;
  // Counts the families really compared. Without it the test would pass on a machine where no font
  // file is found.
  int checked = 0;
  for (const auto& [key, family] : orvanta::retoucher::detail::QT_FAMILY) {
    CharStyle s;
    s.f = key;
    const QFont f = ed.w._char_font(s, ed.box(0));
    EXPECT_EQ(f.family().toStdString(), family) << key;
    std::string file;
    // Finds the first file that exists, trying every folder for one set before going on to the
    // next set. The inner break leaves only the folder loop, so a second check is needed to leave
    // the outer one.
    for (const auto& set : ink::FAMILY_FILES(key)) {
      for (const char* dir : ink::FONT_DIRS) {
        std::error_code ec;
        const auto p = std::filesystem::path(dir) / set[0];
        // The error_code overload makes an unreadable path count as not found instead of throwing.
        if (std::filesystem::is_regular_file(p, ec)) {
          file = p.string();
          break;
        }
      }
      if (!file.empty()) break;
    }
    if (file.empty()) continue;  // inkpatch has no face for it here either
    // QRawFont reads the name from the file itself, past the platform's font matching. QFontInfo
    // below tells what that matching really chose, while QFont::family() merely repeats the
    // request.
    const QString page_face = QRawFont(QString::fromStdString(file), 20).familyName();
    QString shown = QFontInfo(f).family();
    // "Name [Maker]" becomes "Name"; a name without a bracket is kept whole.
    shown = shown.left(shown.indexOf(" [") < 0 ? shown.size() : shown.indexOf(" ["));  // foundry
    EXPECT_EQ(shown.toStdString(), page_face.toStdString()) << key << " " << file;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}
