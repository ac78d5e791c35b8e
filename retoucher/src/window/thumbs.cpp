// Thumbnails for the rail: one worker pass over the document, nearest pages
// first, replaced by the editor's own upright (and patched) image of a page
// as soon as it has one.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "window/editor_window.hpp"
#include "window/rail.hpp"

namespace orvanta::retoucher {

namespace {
// Twice the card height, 252 pixels, so the rail scales pictures down rather than up.
constexpr int THUMB_PX = 2 * detail::RailCanvas::THUMB_H;
}

std::vector<int> thumb_order(int cur, int total) {
  std::vector<int> order;
  for (int p = 0; p < total; ++p) order.push_back(p);
  // The stable sort keeps the lower page first at equal distance: cur = 2 of 5 gives 2, 1, 3, 0,
  // 4.
  std::stable_sort(order.begin(), order.end(),
                   [cur](int a, int b) { return std::abs(a - cur) < std::abs(b - cur); });
  return order;
}

void EditorWindow::_start_thumbs() {
  if (total <= 1 || !src || src->isEmpty()) return;
  auto* w = new detail::ThumbWorker(*src, thumb_order(cur, total), THUMB_PX);
  _track(w);
  _thumbw = w;
  connect(w, &detail::ThumbWorker::ready, this, &EditorWindow::_on_thumb_ready, Qt::QueuedConnection);
  w->start();
}

void EditorWindow::_on_thumb_ready(int page, const cv::Mat& img) {
  if (img.empty() || img.type() != CV_8UC3) return;
  auto it = pages.find(page);
  // The page was opened before its thumbnail arrived; the editor's image is newer and may carry
  // edits, so the worker's is dropped.
  if (it != pages.end() && (!it->second.shown.empty() || !it->second.base.empty())) {
    _refresh_thumb(page);
    return;
  }
  // The worker knows nothing of the page's turn, so it is applied here; a page not opened yet
  // counts as 0.
  const int rot = it != pages.end() ? it->second.rot : 0;
  cv::Mat turned = img;
  if (rot == 90) cv::rotate(img, turned, cv::ROTATE_90_CLOCKWISE);
  else if (rot == 180) cv::rotate(img, turned, cv::ROTATE_180);
  else if (rot == 270) cv::rotate(img, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
  rail->set_thumb(page, turned);
}

void EditorWindow::_refresh_thumb(int page) {
  auto it = pages.find(page);
  if (it == pages.end() || total <= 1) return;
  // The patched image wins; the clean one serves until a preview exists.
  const cv::Mat& img = it->second.shown.empty() ? it->second.base : it->second.shown;
  if (img.empty()) return;
  // Fits both sides into 252 and never enlarges: 2480 x 3508 gives about 0.072, so 178 x 252. The
  // lower bound of 1 below keeps a very thin image from rounding to a zero side, which resize
  // rejects.
  const double k = std::min(1.0, std::min(double(THUMB_PX) / img.cols, double(THUMB_PX) / img.rows));
  cv::Mat copy;
  if (k < 1.0)
    cv::resize(img, copy, cv::Size(std::max(1, static_cast<int>(std::lround(img.cols * k))),
                                   std::max(1, static_cast<int>(std::lround(img.rows * k)))),
               0, 0, cv::INTER_LINEAR);
  else
    copy = img.clone();
  rail->set_thumb(page, copy);
}

}  // namespace orvanta::retoucher
