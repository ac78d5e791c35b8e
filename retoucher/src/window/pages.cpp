// Page loading and navigation, the picker and markup screens, and zoom.
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "canvas/edit_canvas.hpp"
#include "inkpatch_binding.hpp"
#include "palette.hpp"
#include "window/editor_window.hpp"
#include "window/rail.hpp"

namespace orvanta::retoucher {

namespace {

QString tr8(const char* s) { return QString::fromUtf8(s); }

// Keeps five decimals: 0.1234567 becomes 12345.67, then 12346, then 0.12346.
double round5(double v) { return std::nearbyint(v * 100000.0) / 100000.0; }

// An area the canvas could have drawn: four finite page fractions inside the
// page, no smaller than the canvas's own smallest band.
bool sound_area(const std::array<double, 4>& a) {
  for (double v : a)
    if (!std::isfinite(v)) return false;
  const auto [x, y, w, h] = a;
  // The 1e-9 absorbs floating-point error in the sums, so an area drawn to the very edge still
  // passes. The minimum is 2% of the page width and 0.5% of its height.
  return x >= 0 && y >= 0 && x + w <= 1.0 + 1e-9 && y + h <= 1.0 + 1e-9 && w >= 0.02 && h >= 0.005;
}

}  // namespace

// ------------------------------------------------------------- loading --

void EditorWindow::_boot() {
  try {
    const auto& pe = _inkpatch();
    // At least 1, so that page 0, opened below, is within range even for a count of zero.
    total = std::max(1, pe.page_count(std::filesystem::path(src->toStdString())));
  } catch (const std::exception& e) {
    _set_status(tr8("Не удалось открыть файл: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  rail->set_total(total);
  rail->setVisible(total > 1);
  _open_page(0);
  _start_thumbs();
}

// Creates the state on first use and notes the page in _page_order, which _trim_bases uses to
// break ties.
PageState& EditorWindow::_state_for(int p) {
  auto it = pages.find(p);
  if (it != pages.end()) return it->second;
  _page_order.push_back(p);
  return pages.emplace(p, _new_state()).first->second;
}

// Takes one of three routes: an image in memory is shown at once; a page whose image was trimmed
// but whose markup remains is only rendered again, at the markup's rotation so that its boxes
// still fit; any other page starts with a preview.
void EditorWindow::_open_page(int p) {
  cur = p;
  _others.reset();
  _pending_area.reset();
  canvas->set_area(std::nullopt);
  PageState& st = _state_for(p);
  if (!st.base.empty()) {
    _after_page_ready();
  } else if (st.meta) {
    _run_page(QStringLiteral("render"), st.meta->rot);
  } else {
    _run_page(QStringLiteral("preview"));
  }
}

void EditorWindow::_run_page(const QString& mode, int rot, std::optional<std::array<double, 4>> area) {
  QString text;
  if (mode == QLatin1String("boxes"))
    text = area ? tr8("Распознаём строки выделенной области…") : tr8("Распознаём строки страницы… (несколько секунд)");
  else
    text = tr8("Готовим страницу…");
  _busy(true, text);
  if (mode != QLatin1String("boxes")) {
    canvas->set_placeholder(text);
    // A boxes job skips this, so the page stays on view while its lines are being recognised.
    canvas->set_page(cv::Mat(), nullptr, nullptr);
  }
  auto* w = new detail::PageWorker(*src, cur, lang, mode, rot, area);
  _track(w);
  _pagew = w;
  // Each job has a number; only the latest job of a page may change it.
  const long job = ++_page_jobs;
  // If page 3 starts job 7 and then job 9, the result of job 7 finds 9 here and is dropped. The
  // number is kept per page, so a job for another page does not cancel this one.
  _page_job[cur] = job;
  connect(w, &detail::PageWorker::done, this,
          [this, job](int p, const QString& m, const PagePayload& payload, const cv::Mat& img) {
            if (_page_job[p] == job) _on_page_done(p, m, payload, img);
          }, Qt::QueuedConnection);
  connect(w, &detail::PageWorker::failed, this, [this, job](int p, const QString& msg) {
    if (_page_job[p] == job) _on_page_failed(p, msg);
  }, Qt::QueuedConnection);
  w->start();
}

void EditorWindow::_on_page_done(int p, const QString& mode, const PagePayload& payload, const cv::Mat& img) {
  // Checked before any state changes, so a bad result leaves the page's earlier image and edits as
  // they were.
  if (img.empty() || img.type() != CV_8UC3) {
    _on_page_failed(p, tr8("страница пришла без изображения"));
    return;
  }
  PageState& st = _state_for(p);
  st.base = img;
  st.shown = cv::Mat();
  // A "render" result matches neither branch: it replaces the image and leaves markup, edits and
  // picking alone.
  if (mode == QLatin1String("preview")) {
    st.rot = payload.turn;
    st.picking = true;
  } else if (mode == QLatin1String("boxes") && payload.markup) {
    if (payload.markup->pages_total > 0) total = payload.markup->pages_total;
    st.meta = *payload.markup;
    st.rot = payload.markup->rot;
    st.area = payload.markup->area;
    st.picking = false;
    // Edits are keyed by box index, and new markup brings new boxes, so this must follow the
    // assignment of st.meta.
    st.edits = _remap_edits(std::move(st.edits), st.meta->boxes);
    st.laid.clear();  // keyed by the old indices; the preview lays the blocks out anew
  }
  _busy(false);
  _refresh_thumb(p);
  if (p == cur) _after_page_ready();
  _trim_bases();
}

// With an image still held, the page falls back to the picker and can be tried again; without one,
// only the placeholder is left to show.
void EditorWindow::_on_page_failed(int p, const QString& msg) {
  _busy(false);
  auto it = pages.find(p);
  if (it != pages.end() && !it->second.base.empty()) {
    it->second.picking = true;
    if (p == cur) _after_page_ready();
  } else if (p == cur) {
    canvas->set_placeholder(tr8("Не удалось подготовить страницу."));
  }
  _set_status(tr8("Не удалось подготовить страницу: %1").arg(msg));
}

// Frees the images of all but the `keep` pages nearest to the current one; edits and markup stay,
// and _open_page renders the image again. With keep 3, cur 5 and order 2, 9, 5, 6, 4, the sort
// gives 5, 6, 4, 2, 9, so pages 2 and 9 lose theirs.
void EditorWindow::_trim_bases(int keep) {
  std::vector<int> order = _page_order;
  for (const auto& [p, st] : pages)
    if (std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
  // Drops numbers that have no state, for which pages.at below would throw.
  std::erase_if(order, [&](int p) { return !pages.count(p); });
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return std::abs(a - cur) < std::abs(b - cur); });
  for (size_t k = static_cast<size_t>(std::max(keep, 0)); k < order.size(); ++k) {
    PageState& st = pages.at(order[k]);
    st.base = cv::Mat();
    st.shown = cv::Mat();
  }
}

void EditorWindow::_goto(int p) {
  if (_busy_page || !src || src->isEmpty() || p < 0 || p >= total || p == cur) return;
  // Must come before _open_page moves cur, so that the typed text is stored on the page being
  // left.
  _close_field(true);
  _select(std::nullopt);
  _open_page(p);
}

// ---------------------------------------------------- picker and markup --

void EditorWindow::_on_area_toggled(bool on) {
  if (on) {
    const PageState* st = _st();
    add_btn->setChecked(false);
    if (pick_btn) pick_btn->setChecked(false);
    // An area is drawn on the picker, so a page showing its markup goes back there first, which
    // also commits an open field.
    if (st && !st->picking && st->meta) _back_to_picker();
    canvas->set_mode(detail::CanvasMode::area);
    _set_status(tr8("Обведите мышью нужный кусок страницы."));
  } else {
    _pending_area.reset();
    canvas->set_area(std::nullopt);
    canvas->set_mode(_picking() ? detail::CanvasMode::view : detail::CanvasMode::normal);
  }
  _sync_head();
}

void EditorWindow::_on_area_selected(double x, double y, double w, double h) {
  _pending_area = std::array<double, 4>{round5(x), round5(y), round5(w), round5(h)};
  _sync_head();
  _set_status(tr8("Область выделена. Нажмите «Распознать область» или обведите заново."));
}

void EditorWindow::_on_markup_clicked() {
  // With the area button on but nothing drawn yet, this is empty and the whole page is marked up.
  _start_markup(area_btn->isChecked() ? _pending_area : std::nullopt);
}

// The area is taken by value, so it outlives the reset of _pending_area below.
void EditorWindow::_start_markup(std::optional<std::array<double, 4>> area) {
  PageState* st = _st();
  if (!st || st->base.empty() || _busy_page) return;
  if (area && !sound_area(*area)) {
    _set_status(tr8("Область выделена неверно: обведите нужный кусок страницы заново."));
    return;
  }
  area_btn->setChecked(false);
  _pending_area.reset();
  canvas->set_area(std::nullopt);
  // Markup of the whole page is reused without a new run. Markup that covers only an area does not
  // count, and a request for an area always runs.
  if (!area && st->meta && !st->area) {
    st->picking = false;
    _after_page_ready();
    return;
  }
  _run_page(QStringLiteral("boxes"), 0, area);
}

void EditorWindow::_back_to_picker() {
  _close_field(true);
  _select(std::nullopt);
  // The markup itself is kept, so _start_markup can return to it without recognising the page
  // again.
  if (PageState* st = _st()) st->picking = true;
  _pending_area.reset();
  canvas->set_area(std::nullopt);
  _after_page_ready();
}

// ----------------------------------------------------------------- zoom --

void EditorWindow::_fit_to_width() {
  const PageState* st = _st();
  if (!st || st->base.empty() || st->base.cols <= 0) return;
  const int avail = std::max(scroll->viewport()->width() - 2 * detail::MARGIN - 4, 200);
  _fit_scale = static_cast<double>(avail) / st->base.cols;
  // The label shows the zoom relative to the fitted width, not the scale: 800 available pixels for
  // a 1600-pixel image fit at 0.5, and zoom 1.5 then draws at 0.75 and reads 150%.
  canvas->set_scale(_fit_scale * _zoom);
  zoom_lbl->setText(QStringLiteral("%1%").arg(static_cast<int>(std::nearbyint(_zoom * 100))));
}

void EditorWindow::_set_zoom(double z) {
  if (!std::isfinite(z)) return;  // a zoom that is no number changes nothing
  // The field's geometry and font size were worked out at the old scale, so it is committed and
  // closed before the scale changes.
  _close_field(true);
  _zoom = z >= 4.0 ? 4.0 : std::max(z, 0.4);
  _fit_to_width();
}

void EditorWindow::_zoom_step(double k) { _set_zoom(_zoom * k); }

}  // namespace orvanta::retoucher
