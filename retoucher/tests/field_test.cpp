// The in-place field on pages built by the test: size and place, font size,
// what its text becomes in the model, and a line that goes away under it.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "commands_support.hpp"
#include "orvanta/layout/text.hpp"

using namespace editor_test;

TEST(InPlaceField, FontPixelSizes) {
  Editor ed(lines_page({{"Договор", 10.0, false}}));
  EditorWindow& w = ed.w;
  w.canvas->set_scale(1.0);
  const auto line = [](double px_high) {
    LineBox b;
    b.h = px_high / 1400.0;  // the page is 1400 px high, shown at scale 1
    return b;
  };
  struct Row {
    double high, k;
    int px;
  };
  for (const Row& r : {Row{10, 1.0, 14}, Row{9, 1.0, 12}, Row{10, 5.0, 42}, Row{10, 0.1, 9}, Row{20, 0.1, 11},
                       Row{2, 1.0, 9}}) {
    EXPECT_EQ(w._field_px(line(r.high), r.k), r.px) << r.high << " " << r.k;
  }
  // A tilted line's box is taller than its letters: the letters' measured
  // size wins when it is the smaller (12 pt at 150 dpi = 25 px), never when
  // it is the larger, and only where the page's resolution is known.
  struct Sized {
    double high, pt;
    int dpi, px;
  };
  for (const Sized& r : {Sized{40, 12.0, 150, 25}, Sized{10, 12.0, 150, 14}, Sized{40, 12.0, 0, 56},
                         Sized{40, 0.0, 150, 56}, Sized{40, std::nan(""), 150, 56}}) {
    w._st()->meta->dpi = r.dpi;
    LineBox b = line(r.high);
    b.pt = r.pt;
    EXPECT_EQ(w._field_px(b, 1.0), r.px) << r.high << " " << r.pt << " " << r.dpi;
  }
}

TEST(InPlaceField, PlacedOverItsLineAndBlocksWrap) {
  PageState st = lines_page({{"Договор", 10.0, false}, {"первая\nвторая", 10.0, false}});
  Editor ed(std::move(st));
  EditorWindow& w = ed.w;
  ed.click(0);
  ASSERT_TRUE(w._field);
  const QRectF r = w.canvas->box_rect(0);
  const QRect g = w._field->geometry();
  EXPECT_FALSE(w._field_block);
  EXPECT_GE(g.height(), 24);
  EXPECT_GE(g.width(), static_cast<int>(r.width() + 26));
  EXPECT_EQ(g.left(), static_cast<int>(r.left()) - 5);
  EXPECT_NEAR(g.y() + g.height() / 2.0, r.center().y(), 1.0);
  EXPECT_EQ(w._field->font().family(), QString("Times New Roman"));

  // A line whose edit holds a line break opens as a wrapping block of at least 220 × 96.
  w._ensure_edit(1).text = "первая\nвторая";
  ed.click(1);
  ASSERT_TRUE(w._field);
  EXPECT_TRUE(w._field_block);
  EXPECT_EQ(w._field->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_GE(w._field->width(), 220);
  EXPECT_GE(w._field->height(), 96);
  // Enter breaks the line in a block; Ctrl+Enter commits.
  QTest::keyClick(w._field, Qt::Key_Return);
  EXPECT_TRUE(w._field);
  QTest::keyClick(w._field, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(w._field, nullptr);
}

TEST(InPlaceField, WhatTheTextBecomes) {
  Editor ed(lines_page({{"Договор", 10.0, false}, {"Покупатель", 10.0, false}}));
  EditorWindow& w = ed.w;

  // What the model cannot hold never enters the field: a Tab is a space,
  // other control characters go, every kind of line break becomes "\n".
  ed.click(0);
  w._field->setPlainText(QString::fromUtf8("а\tб\r\nв\u2029г\u0007\rд"));
  EXPECT_EQ(w._field->toPlainText(), QString::fromUtf8("а б\nв\nг\nд"));
  QTest::keyClick(w._field, Qt::Key_Return, Qt::ShiftModifier);  // Enter commits a line, whatever is held
  ASSERT_TRUE(ed.edit(0));
  EXPECT_EQ(ed.edit(0)->text, "а б\nв\nг\nд");

  // More than 4000 characters: the first 4000 are kept and the status says so.
  ed.click(1);
  w._field->setPlainText(QString(4100, QChar(0x44F)));
  EXPECT_EQ(w._field->toPlainText().size(), 4000);
  QTest::keyClick(w._field, Qt::Key_Return);
  ASSERT_TRUE(ed.edit(1));
  EXPECT_EQ(QString::fromStdString(ed.edit(1)->text).size(), 4000);
  EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Текст длиннее 4000 символов — сохранены первые 4000."));

  // Typed and typed back: the edit equals its line, so it goes, with no step.
  w._select(0);
  w._on_revert();
  const int before = ed.steps();
  ed.click(0);
  type(w._field, QString::fromUtf8("ы"));
  QTest::keyClick(w._field, Qt::Key_Backspace);
  QTest::keyClick(w._field, Qt::Key_Return);
  EXPECT_EQ(ed.edit(0), nullptr);
  EXPECT_EQ(ed.steps(), before);
}

TEST(InPlaceField, LineGoneUnderTheField) {
  // A committed new block is reverted (its box goes), the revert undone, the
  // block's field opened and typed into; then redo removes the box again.
  Editor ed(lines_page({{"Договор", 10.0, false}}));
  EditorWindow& w = ed.w;
  w.add_btn->setChecked(true);
  const double s = w.canvas->scale();
  QTest::mouseClick(w.canvas, Qt::LeftButton, {}, QPointF(18 + 300 * s, 18 + 900 * s).toPoint());
  ASSERT_TRUE(w._field);
  type(w._field, QString::fromUtf8("Новый блок"));
  QTest::keyClick(w._field, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(w._boxes().size(), 2u);
  w._select(1);
  w._on_revert();
  ASSERT_EQ(w._boxes().size(), 1u);
  w._undo();
  ASSERT_EQ(w._boxes().size(), 2u);
  QTest::mouseClick(w.canvas, Qt::LeftButton, {}, w.canvas->frame_rect(1).center().toPoint());
  ASSERT_TRUE(w._field);
  type(w._field, QString::fromUtf8(" текста"));
  w._redo();
  ASSERT_EQ(w._boxes().size(), 1u);
  w._store_field_live();  // the pending live store
  EXPECT_TRUE(w._edits().empty());
  EXPECT_EQ(w.status_lbl->text(),
            QString::fromUtf8("Строки под полем правки больше нет — набранный текст не сохранён."));
  QTest::keyClick(w._field, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(w._field, nullptr);
  EXPECT_TRUE(w._edits().empty());
  EXPECT_EQ(w._boxes().size(), 1u);
}

TEST(InPlaceField, OneTextBetweenFieldAndModel) {
  // A Tab typed after a letter outside the first plane, then "abcdefgh";
  // "def" selected in the field and made bold: exactly "def" turns bold in
  // the model, the payload and the field.
  Editor ed(lines_page({{"Договор", 10.0, false}}));
  EditorWindow& w = ed.w;
  ed.click(0);
  ASSERT_TRUE(w._field);
  w._field->selectAll();
  QTest::keyClick(w._field, Qt::Key_Delete);
  type(w._field, QString::fromUtf8("𝔸"));
  QTest::keyClick(w._field, Qt::Key_Tab);
  type(w._field, "abcdefgh");
  EXPECT_EQ(w._field->toPlainText(), QString::fromUtf8("𝔸 abcdefgh"));
  const int d = w._field->toPlainText().indexOf('d');  // UTF-16: the letter takes two units
  ed.select_u16(d, d + 3);
  w._on_bold(true);
  const LineEdit* e = ed.edit(0);
  ASSERT_TRUE(e && e->attrs);
  EXPECT_EQ(e->text, "𝔸 abcdefgh");
  std::string bold;
  const std::u32string cps = orvanta::text::to_u32(e->text);
  ASSERT_EQ(e->attrs->size(), cps.size());
  for (size_t k = 0; k < cps.size(); ++k)
    if ((*e->attrs)[k].b) bold += orvanta::text::to_utf8(std::u32string(1, cps[k]));
  EXPECT_EQ(bold, "def");
  const auto p = w._payload(0);
  ASSERT_TRUE(p.contains("runs"));
  std::string painted;
  for (const auto& run : p["runs"])
    if (run["b"].get<bool>()) painted += run["t"].get<std::string>();
  EXPECT_EQ(painted, "def");
  // The field shows the formats: bold on "def" only.
  const auto weight_at = [&](int u16) {
    QTextCursor c(w._field->document());
    c.setPosition(u16 + 1);  // the format of the character before the position
    return c.charFormat().fontWeight();
  };
  EXPECT_GE(weight_at(d), QFont::Bold);
  EXPECT_GE(weight_at(d + 2), QFont::Bold);
  EXPECT_LT(weight_at(d - 1), QFont::Bold);
  EXPECT_LT(weight_at(d + 3), QFont::Bold);

  // Pasted text comes in filtered too, and the field's own undo takes the
  // paste away whole, never bringing back what was filtered.
  QApplication::clipboard()->setText(QString::fromUtf8("x\u0007\ty"));
  QTextCursor end = w._field->textCursor();
  end.movePosition(QTextCursor::End);
  w._field->setTextCursor(end);
  w._field->paste();
  EXPECT_EQ(w._field->toPlainText(), QString::fromUtf8("𝔸 abcdefghx y"));
  w._field->undo();
  EXPECT_EQ(w._field->toPlainText(), QString::fromUtf8("𝔸 abcdefgh"));
  w._store_field_live();
  EXPECT_EQ(ed.edit(0)->text, "𝔸 abcdefgh");
}

TEST(InPlaceField, UndoNeverPartsTheFieldFromTheEdit) {
  // Typed, then a word made bold from the panel; Ctrl+Z takes back the bold
  // in the edit and on the page, not only in the field's look.
  Editor ed(lines_page({{"Договор поставки", 10.0, false}}));
  EditorWindow& w = ed.w;
  ed.click(0);
  ASSERT_TRUE(w._field);
  QTextCursor end = w._field->textCursor();
  end.movePosition(QTextCursor::End);
  w._field->setTextCursor(end);
  type(w._field, QString::fromUtf8(" товаров"));
  w._store_field_live();
  ed.select_u16(0, 7);
  w._on_bold(true);
  ASSERT_TRUE(ed.edit(0) && ed.edit(0)->attrs && (*ed.edit(0)->attrs)[0].b);
  w._undo();
  const LineEdit* e = ed.edit(0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text, "Договор поставки товаров");  // the typing stays: it was a step of its own
  EXPECT_FALSE(e->attrs && (*e->attrs)[0].b);
  // Whatever is open now shows what the edit holds.
  if (w._field) {
    QTextCursor c(w._field->document());
    c.setPosition(1);
    EXPECT_LT(c.charFormat().fontWeight(), QFont::Bold);
  }
}
