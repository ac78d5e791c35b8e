/*
 * Lays the page cards out in one tall fixed-size widget and lets a scroll area move it. Positions
 * are computed from the page index by cell_rect and turned back into an index by page_at, so
 * painting and mouse handling must agree on the same constants. The setters store state and
 * request a repaint, and paintEvent draws everything from that state. A click travels from the
 * canvas's signal to the rail's own; the current page changes only when set_current is called.
 */
#include "window/rail.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

#include "image_convert.hpp"
#include "palette.hpp"

namespace orvanta::retoucher::detail {

RailCanvas::RailCanvas(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFixedWidth(CELL_W);
  setFixedHeight(PAD);
}

// The height leaves out the gap below the card: page 2 starts at 8 + 2 * 152 = 312 and is 144
// high.
QRectF RailCanvas::cell_rect(int p) const {
  return QRectF(PAD / 2.0, PAD + static_cast<double>(p) * cell_h(), CELL_W - PAD, THUMB_H + LABEL_H);
}

void RailCanvas::set_total(int n) {
  _total = std::max(n, 0);
  setFixedHeight(PAD + _total * cell_h());
  update();
}

void RailCanvas::set_thumb(int page, const cv::Mat& image) {
  _thumbs[page] = _pil_to_pixmap(image);
  update();
}

void RailCanvas::set_current(int page) {
  _cur = page;
  update();
}

void RailCanvas::set_edited(const std::vector<int>& pages) {
  // As sets, the lists compare equal whatever their order or repeats, which saves a repaint.
  std::set<int> s(pages.begin(), pages.end());
  if (s == _edited) return;
  _edited = std::move(s);
  update();
}

std::optional<int> RailCanvas::page_at(double y) const {
  // Floor, not truncation, keeps the top margin out: y = 5 gives -1 and no page, where a cast
  // alone would give page 0. The gap under a card counts as part of that card.
  const double p = std::floor((y - PAD) / std::max(cell_h(), 1));
  if (p < 0 || p >= _total) return std::nullopt;
  return static_cast<int>(p);
}

void RailCanvas::mousePressEvent(QMouseEvent* ev) {
  if (auto p = page_at(ev->position().y())) emit page_clicked(*p);
}

void RailCanvas::mouseMoveEvent(QMouseEvent* ev) {
  const auto hov = page_at(ev->position().y());
  // Most moves stay within one card; repainting waits until the hovered page changes.
  if (hov == _hover) return;
  _hover = hov;
  setCursor(hov ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void RailCanvas::leaveEvent(QEvent* ev) {
  _hover.reset();
  update();
  QWidget::leaveEvent(ev);
}

void RailCanvas::paintEvent(QPaintEvent* ev) {
  QPainter p(this);
  p.fillRect(rect(), QColor(247, 248, 250));
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF view = ev->rect();
  for (int i = 0; i < _total; ++i) {
    const QRectF cell = cell_rect(i);
    // Cards outside the exposed area are skipped, so scrolling a long document draws only a few.
    if (cell.bottom() < view.top() || cell.top() > view.bottom()) continue;
    const QRectF card(cell.left(), cell.top(), cell.width(), THUMB_H);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 4, 4);
    auto it = _thumbs.find(i);
    if (it != _thumbs.end() && it->second.width() > 0) {
      const QPixmap& pm = it->second;
      // The smaller ratio fits the whole picture with a margin of at least 4 on each side: 178 x
      // 252 in a 96 x 126 card gives min(88/178, 118/252) = 0.468, about 83 x 118.
      const double k = std::min((card.width() - 8) / pm.width(), (card.height() - 8) / pm.height());
      const double w = pm.width() * k, h = pm.height() * k;
      p.drawPixmap(QRectF(card.center().x() - w / 2, card.center().y() - h / 2, w, h), pm,
                   QRectF(0, 0, pm.width(), pm.height()));
    } else {
      p.setPen(QColor(196, 200, 207));
      p.drawText(card, Qt::AlignCenter, QString::fromUtf8("…"));
    }
    p.setBrush(Qt::NoBrush);
    if (i == _cur)
      p.setPen(QPen(SEL_BLUE(), 2));
    else if (_hover == i)
      p.setPen(QPen(QColor(166, 172, 181), 1));
    else
      p.setPen(QPen(QColor(0, 0, 0, 34), 1));
    // The outline comes after the picture so that it stays on top.
    p.drawRoundedRect(card, 4, 4);
    if (_edited.count(i)) {
      p.setPen(Qt::NoPen);
      p.setBrush(EDIT_AMBER);
      p.drawEllipse(QPointF(card.right() - 8, card.top() + 8), 4, 4);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(i == _cur ? SEL_BLUE() : QColor(107, 114, 128));
    QFont f = p.font();
    f.setPointSizeF(8.5);
    f.setBold(i == _cur);
    p.setFont(f);
    p.drawText(QRectF(cell.left(), card.bottom(), cell.width(), LABEL_H), Qt::AlignCenter, QString::number(i + 1));
  }
  p.end();
}

ThumbRail::ThumbRail(QWidget* parent) : QScrollArea(parent), canvas(new RailCanvas()) {
  setObjectName("thumbRail");
  // The canvas sets its own height from the page count, so the area must not resize it.
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidget(canvas);
  setFixedWidth(RailCanvas::CELL_W + 14);
  connect(canvas, &RailCanvas::page_clicked, this, &ThumbRail::page_clicked);
}

void ThumbRail::set_current(int page) {
  canvas->set_current(page);
  const QRectF r = canvas->cell_rect(page);
  // The margin is half the card plus 8, so the whole card is scrolled into view, not just its
  // centre: 72 + 8 = 80 either way.
  ensureVisible(0, static_cast<int>(r.center().y()), 0, static_cast<int>(r.height() / 2) + 8);
}

}  // namespace orvanta::retoucher::detail
