#include "textlayer/gates.hpp"

#include <cmath>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/text.hpp"
#include "textlayer/garbled.hpp"
#include "textlayer/log.hpp"

namespace orvanta::pagemind {

namespace detail {

std::optional<double> outline_cover_share(const cv::Mat& grey, const std::vector<PageWord>& words, double k) {
  CV_Assert(grey.type() == CV_8UC1);
  const cv::Mat ink = grey < 128;
  const int total = cv::countNonZero(ink);
  if (total < OUTLINE_MIN_INK) return std::nullopt;
  const int W = grey.cols, H = grey.rows;
  cv::Mat cover = cv::Mat::zeros(grey.size(), CV_8UC1);
  for (const auto& w : words) {
    const long px0 = std::max(0L, static_cast<long>(std::trunc(w.x0 * k)) - 1);
    const long px1 = std::min(static_cast<long>(W), static_cast<long>(std::trunc(w.x1 * k)) + 2);
    const long py0 = std::max(0L, static_cast<long>(std::trunc(w.y0 * k)) - 1);
    const long py1 = std::min(static_cast<long>(H), static_cast<long>(std::trunc(w.y1 * k)) + 2);
    if (px1 > px0 && py1 > py0)
      cover(cv::Rect(static_cast<int>(px0), static_cast<int>(py0), static_cast<int>(px1 - px0),
                     static_cast<int>(py1 - py0)))
          .setTo(255);
  }
  const int covered = cv::countNonZero(ink & cover);
  return static_cast<double>(covered) / static_cast<double>(total);
}

bool stamp_only(const std::string& text_layer, const docbase::detail::Rect& page_rect,
                const std::vector<docbase::detail::Rect>& image_rects) {
  const std::u32string t = _layer_strip(text::to_u32(text_layer));
  if (t.empty()) return false;
  if (t.size() >= static_cast<size_t>(STAMP_LAYER_MAX_CHARS)) return false;
  const double area = page_rect.width() * page_rect.height();
  if (area <= 0) return false;
  for (const auto& r : image_rects) {
    if (r.is_empty() || r.is_infinite()) continue;
    if (std::abs(r.x1 - r.x0) * std::abs(r.y1 - r.y0) >= 0.7 * area) return true;
  }
  return false;
}

}  // namespace detail

bool _textlayer_outlined(docbase::Page& page) {
  if (switch_set("ORVANTA_NOOUTLINE")) return false;
  int n = 0;
  try {
    n = page.curve_count();
  } catch (...) {
    detail::textlayer_note("curve count of page " + std::to_string(page.index() + 1), std::current_exception());
    return false;
  }
  if (n < detail::OUTLINE_MIN_CURVES) return false;
  try {
    const cv::Mat rgb = page.render_image(detail::OUTLINE_DPI);
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);  // BT.601 luma weights
    const auto share = detail::outline_cover_share(grey, page.get_words(), detail::OUTLINE_DPI / 72.0);
    return share && *share < detail::OUTLINE_COVER_MIN;
  } catch (...) {
    detail::textlayer_note("outline test of page " + std::to_string(page.index() + 1), std::current_exception());
    return false;
  }
}

bool _textlayer_is_stamp_only(docbase::Page& page, const std::string& text_layer) {
  if (_layer_strip(text::to_u32(text_layer)).empty()) return false;
  try {
    return detail::stamp_only(text_layer, page.rect(), page.get_image_rects());
  } catch (...) {
    detail::textlayer_note("stamp test of page " + std::to_string(page.index() + 1), std::current_exception());
    return false;
  }
}

bool _page_has_text(docbase::Page& page) { return page.has_text(); }

}  // namespace orvanta::pagemind
