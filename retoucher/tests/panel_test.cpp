// The side panel in each situation of the selection, Esc, the colour
// commands and the eyedropper.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>

#include "commands_support.hpp"
#include "model/styles.hpp"
#include "theme.hpp"

using namespace editor_test;
using orvanta::retoucher::StyleChange;
using orvanta::retoucher::detail::CanvasMode;

namespace {

std::vector<QPushButton*> styling(EditorWindow& w) {
  return {w.bold_btn, w.italic_btn, w.color_btn, w.pick_btn, w.color_auto_btn, w._align_btns.at("left"),
          w._align_btns.at("center"), w._align_btns.at("right"), w._align_btns.at("justify")};
}

std::string checked_align(EditorWindow& w) {
  std::string out;
  for (const auto& [key, b] : w._align_btns)
    if (b->isChecked()) out += key;
  return out;
}

const QString HINT_FIELD = QString::fromUtf8("Выделите часть текста в поле — оформится только она");

}  // namespace

TEST(SidePanel, FollowsTheSelection) {
  Editor ed(lines_page({{"Договор поставки", 11.0, true}, {"Покупатель", 12.0, false}, {"Без размера", 0.0, false}}));
  EditorWindow& w = ed.w;
  ed.box(0).align = "";

  // Nothing selected: everything off, no hint, the first tool tip, no alignment.
  for (auto* b : styling(w)) EXPECT_FALSE(b->isEnabled());
  EXPECT_FALSE(w.family_cb->isEnabled());
  EXPECT_FALSE(w.pt_spin->isEnabled());
  EXPECT_EQ(w.pt_spin->text(), "");  // no "4.0 пт" that no line has
  EXPECT_FALSE(w.delete_btn->isEnabled());
  EXPECT_FALSE(w.revert_btn->isEnabled());
  EXPECT_TRUE(w.sel_hint->text().isEmpty());
  EXPECT_EQ(w.color_btn->toolTip(), QString::fromUtf8("Выбрать цвет текста"));
  EXPECT_EQ(checked_align(w), "");

  struct Row {
    const char* name;
    std::function<void()> act;
    bool pt_on;
    double pt;
    bool bold, del, rev;
    std::string align;
    QString hint;
  };
  LineEdit big;
  for (const Row& r : {
           Row{"a line without an edit", [&] { w._select(0); }, true, 11.0, true, true, false, "left", ""},
           Row{"an edit twice the size", [&] {
                 w._select(1);
                 w._ensure_edit(1).size_k = 2.0;
                 w._ensure_edit(1).align = "right";
                 w._sync_panel();
               }, true, 24.0, false, true, true, "right", ""},
           Row{"no measured size", [&] { w._select(2); }, false, 24.0, false, true, false, "left", ""},
           Row{"a deleted line", [&] {
                 w._select(1);
                 w._on_delete();
               }, true, 24.0, false, false, true, "right", ""},
           Row{"field open, nothing selected", [&] { ed.click(0); }, true, 11.0, true, true, false, "left", HINT_FIELD},
       }) {
    r.act();
    for (auto* b : styling(w)) EXPECT_TRUE(b->isEnabled()) << r.name;
    EXPECT_TRUE(w.family_cb->isEnabled()) << r.name;
    EXPECT_EQ(w.family_cb->currentIndex(), 0) << r.name;
    EXPECT_EQ(w.pt_spin->isEnabled(), r.pt_on) << r.name;
    EXPECT_DOUBLE_EQ(w.pt_spin->value(), r.pt) << r.name;
    // A line without a measured size shows none, not the size of the line before.
    EXPECT_EQ(w.pt_spin->text(), r.pt_on ? w.pt_spin->textFromValue(r.pt) + QString::fromUtf8(" пт") : QString())
        << r.name;
    // Written the Russian way, with a decimal comma: "11,0 пт".
    if (r.pt_on) {
      EXPECT_EQ(w.pt_spin->textFromValue(r.pt), QString::number(r.pt, 'f', 1).replace('.', ',')) << r.name;
    }
    EXPECT_EQ(w.bold_btn->isChecked(), r.bold) << r.name;
    EXPECT_FALSE(w.italic_btn->isChecked()) << r.name;
    EXPECT_EQ(w.delete_btn->isEnabled(), r.del) << r.name;
    EXPECT_EQ(w.revert_btn->isEnabled(), r.rev) << r.name;
    EXPECT_EQ(checked_align(w), r.align) << r.name;
    EXPECT_EQ(w.sel_hint->text(), r.hint) << r.name;
  }
  // Still on line 0 with its field open; no edit yet: the box's bold and the scan's colour.
  EXPECT_EQ(w.color_btn->toolTip(), QString::fromUtf8("Цвет текста: авто (со скана)"));

  // Characters 2..7 selected once the line has an edit: the count, and character 2's style.
  w._ensure_edit(0);
  orvanta::retoucher::_ensure_attrs(w._edits()[0])[2].c = "#aa0000";
  ed.select_u16(2, 7);
  EXPECT_EQ(w.sel_hint->text(), QString::fromUtf8("Выделено 5 симв. — оформление применится только к ним"));
  EXPECT_EQ(w.color_btn->toolTip(), QString::fromUtf8("Цвет текста: #aa0000"));

  // A click on bold keeps the field's focus and its selection.
  QTest::mouseClick(w.bold_btn, Qt::LeftButton);
  EXPECT_TRUE(w._field->hasFocus());
  EXPECT_EQ(w._field_selection(), (std::pair{2, 7}));
  std::string mask;
  for (const auto& s : *w._edits()[0].attrs) mask += s.b ? 'B' : '.';
  // The line is bold on the scan; the button showed bold, so the click made 2..6 regular.
  EXPECT_EQ(mask, "BB.....BBBBBBBBB");

  // An edit's family that the list lacks shows the first item; the refresh runs no command.
  const int before = ed.steps();
  w._edits()[0].family = "unknown";
  w._sync_panel();
  EXPECT_EQ(w.family_cb->currentIndex(), 0);
  w._select(1);
  w._select(0);
  EXPECT_EQ(ed.steps(), before);
}

TEST(SidePanel, LabelsFitWithTheProgramsLook) {
  // The program's style sheet pads buttons widely; every panel button, the
  // colour row's three included, must still show its whole label.
  qApp->setStyleSheet(orvanta::theme::STYLESHEET());
  {
    Editor ed(lines_page({{"Договор поставки", 11.0, true}}));
    ed.w._select(0);
    QApplication::processEvents();
    const auto* panel = ed.w.findChild<QFrame*>("sidePanel");
    ASSERT_NE(panel, nullptr);
    for (const QPushButton* b : panel->findChildren<QPushButton*>()) {
      if (b->text().isEmpty()) continue;
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
    // The add button's fullwidth plus comes from a fallback font, not a
    // missing-glyph box.
    QTextLayout layout(ed.w.add_btn->text(), ed.w.add_btn->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
      for (const quint32 g : run.glyphIndexes()) {
        EXPECT_NE(g, 0u) << run.rawFont().familyName().toStdString();
        ++glyphs;
      }
    EXPECT_EQ(glyphs, ed.w.add_btn->text().size());
  }
  qApp->setStyleSheet(QString());
}

TEST(SidePanel, EscLeavesModesThenTheSelection) {
  Editor ed(lines_page({{"Договор", 10.0, false}, {"Покупатель", 10.0, false}}));
  EditorWindow& w = ed.w;
  const auto esc = [&] { QTest::keyClick(&w, Qt::Key_Escape); };

  w.add_btn->setChecked(true);
  EXPECT_EQ(w.canvas->mode(), CanvasMode::add);
  esc();
  EXPECT_FALSE(w.add_btn->isChecked());
  EXPECT_EQ(w.canvas->mode(), CanvasMode::normal);

  w._select(1);
  w.pick_btn->setChecked(true);
  EXPECT_EQ(w.canvas->mode(), CanvasMode::pick);
  w.add_btn->setChecked(true);  // add takes over from pick
  EXPECT_FALSE(w.pick_btn->isChecked());
  EXPECT_EQ(w.canvas->mode(), CanvasMode::add);
  w.pick_btn->setChecked(true);  // and pick from add
  EXPECT_FALSE(w.add_btn->isChecked());
  EXPECT_EQ(w.canvas->mode(), CanvasMode::pick);
  esc();
  EXPECT_FALSE(w.pick_btn->isChecked());
  EXPECT_EQ(w.canvas->mode(), CanvasMode::normal);
  EXPECT_EQ(w._sel, 1);
  esc();
  EXPECT_EQ(w._sel, std::nullopt);
  esc();

  // In an open field Esc cancels the field; the line stays selected.
  ed.click(0);
  type(w._field, QString::fromUtf8("ъ"));
  QTest::keyClick(w._field, Qt::Key_Escape);
  EXPECT_EQ(w._field, nullptr);
  EXPECT_EQ(w._sel, 0);
  EXPECT_TRUE(w._edits().empty());
  EXPECT_TRUE(w.isVisible());

  // Pick without a line is refused and springs back; losing the line drops pick mode.
  w._select(std::nullopt);
  w.pick_btn->setChecked(true);
  EXPECT_FALSE(w.pick_btn->isChecked());
  EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Сначала выберите строку, которой задаёте цвет."));
  w._select(0);
  w.pick_btn->setChecked(true);
  w._select(std::nullopt);
  EXPECT_FALSE(w.pick_btn->isChecked());
  EXPECT_EQ(w.canvas->mode(), CanvasMode::normal);
  // The page shown again (a page change or the way back from the picker).
  w._select(0);
  w.pick_btn->setChecked(true);
  w._after_page_ready();
  EXPECT_FALSE(w.pick_btn->isChecked());
  EXPECT_EQ(w.canvas->mode(), CanvasMode::normal);
  w._st()->picking = true;
  w._after_page_ready();
  EXPECT_EQ(w.canvas->mode(), CanvasMode::view);
}

TEST(SidePanel, EyedropperAndColourDialog) {
  PageState st = lines_page({{"Договор", 10.0, false}});
  st.base(cv::Rect(500, 900, 20, 20)).setTo(cv::Scalar(0, 128, 255));
  st.base.at<cv::Vec3b>(1399, 999) = cv::Vec3b(1, 2, 3);
  Editor ed(std::move(st));
  ColourWindow& w = ed.w;
  w._select(0);
  w.pick_btn->setChecked(true);
  const double s = w.canvas->scale();
  QTest::mouseClick(w.canvas, Qt::LeftButton, {}, QPointF(18 + 510 * s, 18 + 910 * s).toPoint());
  EXPECT_FALSE(w.pick_btn->isChecked());
  EXPECT_EQ(w.canvas->mode(), CanvasMode::normal);
  ASSERT_TRUE(ed.edit(0));
  EXPECT_EQ(ed.edit(0)->color, "#0080ff");

  w._on_color_picked(1.0, 1.0);  // the last pixel
  EXPECT_EQ(ed.edit(0)->color, "#010203");
  w._on_color_picked(std::nan(""), 0.5);
  EXPECT_EQ(ed.edit(0)->color, "#010203");

  // The dialog opens on the line's colour; a cancel changes nothing; "Авто" clears.
  w.answer_colour = QColor();
  w._on_color_dialog();
  ASSERT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.asked[0].name(), "#010203");
  EXPECT_EQ(ed.edit(0)->color, "#010203");
  w.answer_colour = QColor(0xAB, 0xCD, 0xEF);
  w._on_color_dialog();
  EXPECT_EQ(ed.edit(0)->color, "#abcdef");
  QTest::mouseClick(w.color_auto_btn, Qt::LeftButton);
  EXPECT_EQ(ed.edit(0), nullptr);  // back to the scan: nothing left to change
}

TEST(SidePanel, ATypedSizeCountsBeforeTheNextCommand) {
  // "14" typed into the size box of a 12-point line, not entered; then the
  // user clicks something else. The size reaches the line it was typed for
  // first, and the next command comes after it.
  struct Row {
    const char* name;
    std::function<void(Editor&)> then;
    std::function<void(Editor&)> check;
  };
  const auto click = [](QWidget* b) { QTest::mouseClick(b, Qt::LeftButton); };
  const std::vector<Row> rows = {
      {"Ж", [&](Editor& ed) { click(ed.w.bold_btn); }, [](Editor& ed) { EXPECT_TRUE(ed.edit(0)->bold); }},
      {"К", [&](Editor& ed) { click(ed.w.italic_btn); }, [](Editor& ed) { EXPECT_TRUE(ed.edit(0)->italic); }},
      {"centre", [&](Editor& ed) { click(ed.w._align_btns.at("center")); },
       [](Editor& ed) { EXPECT_EQ(ed.edit(0)->align, "center"); }},
      {"colour «Авто»", [&](Editor& ed) { click(ed.w.color_auto_btn); }, [](Editor&) {}},
      {"another line",
       [](Editor& ed) { ed.click(1); },
       [](Editor& ed) {
         EXPECT_EQ(ed.edit(1), nullptr);
         EXPECT_DOUBLE_EQ(ed.w.pt_spin->value(), 10.0);  // the box now shows the line clicked
       }},
      {"the empty page", [](Editor& ed) { QTest::mouseClick(ed.w.canvas, Qt::LeftButton, {}, QPoint(30, 1000)); },
       [](Editor& ed) { EXPECT_FALSE(ed.w._sel); }},
      {"undo: the size is one step, and redo brings it back",
       [](Editor& ed) {
         ed.w._undo();
         EXPECT_EQ(ed.edit(0), nullptr);
         ed.w._redo();
       },
       [](Editor&) {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Editor ed(lines_page({{"Договор поставки", 12.0, false}, {"Покупатель", 10.0, false}}));
    EditorWindow& w = ed.w;
    w._select(0);
    w.pt_spin->setFocus();
    w.pt_spin->selectAll();
    QTest::keyClicks(w.pt_spin, "14");
    ASSERT_DOUBLE_EQ(w.pt_spin->value(), 12.0);  // typed, not yet entered
    ASSERT_EQ(ed.edit(0), nullptr);
    r.then(ed);
    if (!ed.edit(0)) {
      ADD_FAILURE() << "the typed size was thrown away";
      continue;
    }
    EXPECT_NEAR(ed.edit(0)->size_k, 14.0 / 12.0, 1e-9);
    r.check(ed);
  }
}

TEST(SidePanel, EachControlShowsTheCharacterItNames) {
  // "Покупатель" at 10 pt; its first four letters made 15 pt and bold. With
  // them selected, or the caret among them, the size box, Ж and К show their
  // style; elsewhere in the line, the line's own.
  Editor ed(lines_page({{"Покупатель", 10.0, false}}));
  EditorWindow& w = ed.w;
  ed.click(0);
  ASSERT_TRUE(w._field);
  ed.select_u16(0, 4);
  StyleChange big;
  big.k = 1.5;
  big.b = true;
  w._apply_style(big);
  struct Row {
    const char* name;
    int a, b;
    double pt;
    bool bold;
  };
  for (const Row& r : {Row{"the restyled letters selected", 0, 4, 15.0, true}, Row{"caret among them", 2, 2, 15.0, true},
                       Row{"the rest selected", 5, 9, 10.0, false}, Row{"caret in the rest", 7, 7, 10.0, false}}) {
    ed.select_u16(r.a, r.b);
    w._sync_panel();
    EXPECT_DOUBLE_EQ(w.pt_spin->value(), r.pt) << r.name;
    EXPECT_EQ(w.bold_btn->isChecked(), r.bold) << r.name;
  }
}
