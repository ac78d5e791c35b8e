// Where the ink of the page picture stands, in the layout's frame: the rows of
// text a box holds and the words of one line, so that the invisible text lies
// on the lines and words that the page shows.
#pragma once

#include <optional>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "orvanta/textpass/textpass.hpp"

namespace orvanta::textpass {

// A row of text inside a box, in layout pixels: it runs from x1 to x2 along
// `tilt` (degrees, clockwise as seen), and where it begins its ink spans y1
// to y2, so that (x1, y2) is where its baseline starts.
struct InkRow {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double tilt = 0;
  double ink = 0;  // inked pixels
};

class PageInk {
 public:
  // `raster` is the page picture the layer is laid on (any colour mode), in
  // the layout's orientation but not deskewed; `lp` gives the layout's frame
  // and the skew recognition read it at.
  PageInk(const cv::Mat& raster, const LayoutPage& lp);

  // The rows of text inside the box, top to bottom; `line_h` is the height of
  // a line of the page's type (0 when unknown). Empty when the box shows no
  // ink rows it can tell apart. A `ruled` box (a table's cell) reads its
  // ink without the rules drawn around and through it.
  std::vector<InkRow> rows(double x1, double y1, double x2, double y2, double line_h, bool ruled = false) const;

  // Where each word of a line stands along the line, from its start, in
  // layout pixels; `lengths` are the words' lengths in characters. Nothing
  // when the ink does not show that many words. The line is given as an
  // InkRow is.
  std::optional<std::vector<WordSpan>> words(double x1, double y1, double x2, double y2, double tilt,
                                             const std::vector<size_t>& lengths, bool ruled = false) const;

  // The box's ink as a mask (255 = ink), turned level as the layout was read,
  // one layout pixel per pixel; empty when the box holds no ink. With a
  // tilt, the box's rows slant by it (the box as an InkRow gives it). With
  // `ruled`, straight strokes far longer than letters are left out.
  cv::Mat ink(double x1, double y1, double x2, double y2, double tilt = 0.0, bool ruled = false,
              double line_h = 0.0) const;

 private:
  cv::Mat grey_;
  double kx_ = 1, ky_ = 1, skew_ = 0, cx_ = 0, cy_ = 0;
};

}  // namespace orvanta::textpass
