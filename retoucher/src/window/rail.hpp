// The thumbnail rail: a strip of page cards left of the page view, with the
// current page and the edited pages marked; a click on a card asks for that
// page.
#pragma once

#include <QPixmap>
#include <QRectF>
#include <QScrollArea>
#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include <opencv2/core.hpp>

namespace orvanta::retoucher::detail {

// Draws the cards and finds the one under the mouse. Pages are counted from 0 here and in its
// signal; only the painted label adds 1.
class RailCanvas : public QWidget {
  Q_OBJECT
 public:
  static constexpr int CELL_W = 104;
  static constexpr int THUMB_H = 126;
  static constexpr int LABEL_H = 18;
  static constexpr int PAD = 8;

  explicit RailCanvas(QWidget* parent = nullptr);
  // Distance from one card's top to the next, 126 + 18 + 8 = 152, not the height of a card itself.
  int cell_h() const { return THUMB_H + LABEL_H + PAD; }
  QRectF cell_rect(int p) const;
  void set_total(int n);
  void set_thumb(int page, const cv::Mat& image);
  void set_current(int page);
  void set_edited(const std::vector<int>& pages);

  int total() const { return _total; }
  int current() const { return _cur; }
  std::optional<int> hover() const { return _hover; }
  const std::map<int, QPixmap>& thumbs() const { return _thumbs; }
  const std::set<int>& edited() const { return _edited; }

 signals:
  void page_clicked(int page);

 protected:
  void mousePressEvent(QMouseEvent* ev) override;
  void mouseMoveEvent(QMouseEvent* ev) override;
  void leaveEvent(QEvent* ev) override;
  void paintEvent(QPaintEvent* ev) override;

 private:
  // Empty above the first card and past the last page.
  std::optional<int> page_at(double y) const;

  int _total = 0;
  // Filled in any order; a page without an entry is painted as a card with "…".
  std::map<int, QPixmap> _thumbs;
  int _cur = 0;
  std::set<int> _edited;
  // Empty while the mouse is over no page.
  std::optional<int> _hover;
};

// Scrolls the canvas and passes its calls and clicks on; set_current also brings the card into
// view.
class ThumbRail : public QScrollArea {
  Q_OBJECT
 public:
  explicit ThumbRail(QWidget* parent = nullptr);
  // Owned by the scroll area once setWidget has been called.
  RailCanvas* canvas;

  void set_total(int n) { canvas->set_total(n); }
  void set_thumb(int page, const cv::Mat& image) { canvas->set_thumb(page, image); }
  void set_edited(const std::vector<int>& pages) { canvas->set_edited(pages); }
  void set_current(int page);

 signals:
  void page_clicked(int page);
};

}  // namespace orvanta::retoucher::detail
