// The page canvas of the editor: one page image at a display scale inside a
// fixed margin, the frames of the hovered, edited and selected lines with the
// handles of the selected one, and mouse input reported as signals in page
// fractions. The canvas reads the window's box list and edit map and never
// changes them; the window's slots alone change edits, selection and zoom.
#pragma once

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "model/records.hpp"

class QPainter;

namespace orvanta::retoucher {

// The five values of a line's frame: top-left corner and size in page
// fractions, turn in degrees (positive clockwise on screen).
struct FrameGeom {
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0, rot = 0.0;
};

// The handles of the selected frame, in the order that breaks pick ties.
enum class Handle { mv, e, s, se, rot };

// A handle drag under way: the line, the handle, the press point in widget
// pixels and the frame geometry the drag starts from.
struct FrameDrag {
  int i = 0;
  Handle mode = Handle::mv;
  QPointF from;
  FrameGeom geom;
  bool moved = false;  // the pointer has left the point of the press
};

namespace detail {

// What a press on the page does.
enum class CanvasMode {
  normal,  // hover, handles, clicks on lines and on empty paper
  area,    // rubber band, then area_selected
  add,     // a press asks for a new text block
  pick,    // a press samples a colour
  view,    // the page without line boxes: presses do nothing
};

// Area of the page in fractions: x, y, w, h.
using PageArea = std::array<double, 4>;
// The handle map: always all five, in Handle order.
using HandleMap = std::array<std::pair<Handle, QPointF>, 5>;

class EditCanvas : public QWidget {
  Q_OBJECT

 public:
  static constexpr int HANDLE_R = 9;        // drawn radius of a handle
  static constexpr double ROT_ARM = 220.0;  // horizontal travel for 90 degrees of turn
  static constexpr double ROT_MAX = 45.0;   // largest turn either way

  explicit EditCanvas(QWidget* parent = nullptr);

  // --- setters and getters (each repaints) ---
  // The page image (an empty Mat: no page) and the window's own box list and
  // edit map, kept by address until the next call. Null lists count as empty.
  // Throws std::invalid_argument for an image of an unsupported type, before
  // anything changes.
  // `laid`: the frames of block edits as last laid out, when known.
  void set_page(const cv::Mat& image, const std::vector<LineBox>* boxes, const EditMap* edits,
                const LaidBlocks* laid = nullptr);
  // A new picture of the same page (the live preview). An empty image is
  // refused (std::invalid_argument) and the shown pixmap stays.
  void set_image(const cv::Mat& image);
  void set_selected(std::optional<int> i);
  void set_scale(double s);
  double scale() const { return _scale; }
  void set_mode(CanvasMode mode);
  CanvasMode mode() const { return _mode; }
  // Four finite page fractions, or none; anything else throws std::invalid_argument.
  void set_area(std::optional<PageArea> area);
  std::optional<PageArea> area() const { return _area; }
  void set_placeholder(const QString& text);
  // The open in-place field's rectangle in widget pixels, or none; it must be finite.
  void set_field_rect(std::optional<QRectF> r);
  // Drops a running handle drag without another signal (the window calls it
  // when the line of the drag went away while the drag started).
  void cancel_drag();

  // --- geometry (box index of the page shown, checked by the callers) ---
  bool has_line(int i) const;  // 0 <= i < number of boxes
  const LineBox& _box(int i) const;
  QRectF box_rect(int i) const;
  FrameGeom frame_geom(int i) const;
  QRectF frame_rect(int i) const;
  bool _frame_away(int i) const;
  std::pair<QRectF, double> hit_rect(int i) const;
  std::pair<double, double> _frac_at(const QPointF& pos) const;
  PageArea _rect_to(std::pair<double, double> pt) const;
  void _apply_size();

  // --- handles and hit tests ---
  HandleMap _handles(int i) const;
  std::optional<Handle> _handle_at(const QPointF& pos) const;
  static bool _contains_rot(const QRectF& r, double rot, const QPointF& pos);
  std::optional<int> _hit(const QPointF& pos) const;

  // --- painting helpers ---
  static void _draw_rot_rect(QPainter& p, const QRectF& r, double rot);
  void _draw_handles(QPainter& p, int i) const;

 signals:
  void box_clicked(int i, QPointF pos);
  void empty_clicked(double fx, double fy);
  void add_requested(double fx, double fy);
  void color_picked(double fx, double fy);
  void area_selected(double x, double y, double w, double h);
  void frame_started(int i);
  void frame_set(int i, const orvanta::retoucher::BlockFrame& frame);
  void frame_done(int i);
  void zoom_wheel(int delta);

 protected:
  void paintEvent(QPaintEvent* ev) override;
  void mousePressEvent(QMouseEvent* ev) override;
  void mouseMoveEvent(QMouseEvent* ev) override;
  void mouseReleaseEvent(QMouseEvent* ev) override;
  void mouseDoubleClickEvent(QMouseEvent* ev) override;
  void wheelEvent(QWheelEvent* ev) override;
  void leaveEvent(QEvent* ev) override;

 private:
  friend struct EditCanvasProbe;  // tests read the state below

  const std::vector<LineBox>& boxes() const;
  const EditMap& edits() const;
  const LineEdit* edit_of(int i) const;
  QRectF page_rect(double x, double y, double w, double h) const;
  void _drag_frame(QMouseEvent* ev);

  std::optional<QPixmap> _pix;
  int _img_w = 1;
  int _img_h = 1;
  double _scale = 1.0;
  const std::vector<LineBox>* _boxes = nullptr;
  const EditMap* _edits = nullptr;
  const LaidBlocks* _laid = nullptr;
  std::optional<int> _sel;
  std::optional<int> _hover;
  CanvasMode _mode = CanvasMode::normal;
  QString _placeholder;
  std::optional<PageArea> _area;
  std::optional<std::pair<double, double>> _drag_from;
  std::optional<FrameDrag> _fdrag;
  std::optional<QRectF> _field_rect;
};

}  // namespace detail
}  // namespace orvanta::retoucher
