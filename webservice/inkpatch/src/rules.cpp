// The rules of a table or a form that cross a line's box: the ink that is no
// letter of the line.
//
// A line in a table cell has the cell's rules in its box: the vertical ones
// run through all its rows, the horizontal ones along its top or foot.
// Counted in the row profile, a rule a little aslant makes its rows look like
// the letters' band (the line was sized at a point or two). A rule is told from a letter by its length, looked at on the page
// around the box: a vertical run of ink longer than half again the box's
// height cannot be a letter of the line (a letter stays within the box), and
// a horizontal run six box heights long is no letter either. The ink is
// widened across the run first, so that a rule that a photo shows slanted
// still reads as one run.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "detail.hpp"

namespace orvanta::inkpatch {

cv::Mat _rule_mask(const cv::Mat& arr, const Box& box, double paper_l, bool dark_print) {
  const int x0 = std::max(0, box[0]), y0 = std::max(0, box[1]);
  const int x1 = std::min(arr.cols, box[2]), y1 = std::min(arr.rows, box[3]);
  if (x1 <= x0 || y1 <= y0) return {};
  cv::Mat out = cv::Mat::zeros(y1 - y0, x1 - x0, CV_8UC1);
  const int h = y1 - y0;
  const int along = 6 * h, down = static_cast<int>(1.5 * h) + 2;
  const Box window{std::max(0, x0 - along), std::max(0, y0 - h), std::min(arr.cols, x1 + along),
                   std::min(arr.rows, y1 + h)};
  const EvenedBox even = _even_light(arr, window, paper_l, dark_print);
  const double contrast = paper_l - even.ink_l;
  if (even.grey.empty() || std::abs(contrast) < 32) return out;
  const cv::Mat ink = _ink_mask(even.grey, paper_l, contrast);
  auto runs = [&](cv::Size widen, cv::Size run) {
    cv::Mat wide, kept;
    cv::dilate(ink, wide, cv::getStructuringElement(cv::MORPH_RECT, widen));
    cv::morphologyEx(wide, kept, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, run));
    return kept;
  };
  cv::Mat rules = cv::Mat::zeros(ink.size(), CV_8UC1);
  if (down <= ink.rows) rules |= runs({5, 1}, {1, down});
  if (along <= ink.cols) rules |= runs({1, 7}, {along, 1});
  // Of the widened runs only the ink is the rule's: the letters beside a
  // rule in a tight cell keep their edges.
  rules &= ink;
  rules(cv::Rect(x0 - window[0], y0 - window[1], x1 - x0, y1 - y0)).copyTo(out);
  return out;
}

}  // namespace orvanta::inkpatch
