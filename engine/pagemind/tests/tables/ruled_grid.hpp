// A table drawn for the cell tests: its grid ruled over the printed text and
// the whole blurred as a scan blurs it, in grey.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind::testing {

inline cv::Mat ruled_grey(const cv::Mat& printed, const GridEdges& grid, double blur_sigma) {
  cv::Mat page = printed.clone();
  const auto& rows = grid.row_edges;
  const auto& cols = grid.col_edges;
  for (int y : rows) cv::line(page, {cols.front(), y}, {cols.back(), y}, cv::Scalar::all(0), 3);
  for (int x : cols) cv::line(page, {x, rows.front()}, {x, rows.back()}, cv::Scalar::all(0), 3);
  cv::GaussianBlur(page, page, cv::Size(0, 0), blur_sigma);
  cv::Mat grey;
  cv::cvtColor(page, grey, cv::COLOR_RGB2GRAY);
  return grey;
}

}  // namespace orvanta::pagemind::testing
