// The canvas on a real marked-up page: a Russian scan drawn by the test, its
// lines found by inkpatch's own markup, shown at half size. The line boxes
// must cover the print, and a grab with every line state is kept for review.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "canvas_support.hpp"
#include "inkpatch_binding.hpp"
#include "inkpatch_fixtures.hpp"

using namespace canvas_test;
using orvanta::retoucher::_inkpatch;
using orvanta::retoucher::BoxesMeta;
using orvanta::retoucher::from_markup;

TEST(CanvasRealPage, BoxesCoverThePrintAndTheStatesShow) {
  const auto& pe = _inkpatch();
  fixtures::TempDir tmp;
  const fixtures::ScanPage scan = fixtures::make_scan_page(
      {{"Договор поставки товаров номер сорок два", false},
       {"Настоящий договор заключён между сторонами", true},
       {"Поставщик обязуется передать товар в срок", false},
       {"Покупатель обязуется принять и оплатить товар", false},
       {"Расчёты производятся в рублях по счёту", false}},
      cv::Vec3b(238, 232, 214), cv::Vec3b(30, 40, 120), 1400, 560);
  const auto file = tmp.path / "scan.png";
  fixtures::save_rgb(file, scan.rgb);
  auto [raw, image] = pe.build_boxes(file, 0, "rus", std::nullopt);
  BoxesMeta meta = from_markup(raw);
  ASSERT_EQ(meta.boxes.size(), 5u);
  ASSERT_EQ(image.cols, meta.w);

  EditMap edits;
  EditCanvas c;
  c.set_page(image, &meta.boxes, &edits);
  c.set_scale(0.5);

  // Every dark pixel of the page lies in some line box grown by 3 px.
  const QImage plain = c.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRectF page(18, 18, image.cols * 0.5, image.rows * 0.5);
  int dark = 0, stray = 0;
  for (int y = int(page.top()) + 1; y < int(page.bottom()) - 1; ++y)
    for (int x = int(page.left()) + 1; x < int(page.right()) - 1; ++x) {
      if (qGray(plain.pixel(x, y)) >= 110) continue;
      ++dark;
      bool inside = false;
      for (int i = 0; i < int(meta.boxes.size()) && !inside; ++i)
        inside = c.box_rect(i).adjusted(-3, -3, 3, 3).contains(QPointF(x + 0.5, y + 0.5));
      stray += !inside;
    }
  EXPECT_GT(dark, 2000);
  EXPECT_EQ(stray, 0);

  // Hovered line 0, edited line 1, deleted line 2, selected line 3 turned by 12°.
  LineEdit edited = edit_of(meta.boxes[1]);
  edited.text = "Настоящий договор заключён между нами";
  LineEdit deleted = edit_of(meta.boxes[2]);
  deleted.text = "";
  LineEdit turned = edit_of(meta.boxes[3]);
  const auto& b3 = meta.boxes[3];
  turned.frame = frame(b3.x, b3.y, b3.w, b3.h, 12.0);  // turned where it stands
  edits = {{1, edited}, {2, deleted}, {3, turned}};
  c.set_selected(3);
  move(c, c.box_rect(0).center());
  ASSERT_EQ(Probe::hover(c), 0);
  const QImage states = c.grab().toImage();
  EXPECT_NE(states, plain);

  const QString shots = QDir(QDir::tempPath()).filePath("orvanta-screens");
  QDir().mkpath(shots);
  EXPECT_TRUE(states.save(QDir(shots).filePath("editor-canvas-states.png")));
}
