// The in-place field on pages built by the test: size and place, font size,
// what its text becomes in the model, and a line that goes away under it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "commands_support.hpp"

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

  // Control characters go, every kind of line break becomes "\n".
  ed.click(0);
  w._field->setPlainText(QString::fromUtf8("а\tб\r\nв\u2029г\u0007"));
  QTest::keyClick(w._field, Qt::Key_Return, Qt::ShiftModifier);  // Enter commits a line, whatever is held
  ASSERT_TRUE(ed.edit(0));
  EXPECT_EQ(ed.edit(0)->text, "аб\nв\nг");

  // More than 4000 characters: the first 4000 are kept and the status says so.
  ed.click(1);
  w._field->setPlainText(QString(4100, QChar(0x44F)));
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
