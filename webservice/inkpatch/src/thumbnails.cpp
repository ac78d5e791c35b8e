// Small pictures of a document's pages for a page list: one pass over the
// document at thumbnail resolution, never a full render shrunk afterwards.
#include <opencv2/imgproc.hpp>

#include "detail.hpp"
#include "mupdf.hpp"

namespace orvanta::inkpatch {

void render_thumbnails(const std::filesystem::path& src, const std::vector<int>& pages, int height,
                       const std::atomic<bool>& stop, const ThumbSink& on_page) {
  if (height <= 0) throw std::invalid_argument("высота миниатюры должна быть положительной");
  if (is_pdf_path(src)) {
    mupdf::thumbnails(src, pages, height, stop, MAX_DECODE_PIXELS, on_page);
    return;
  }
  // A picture file is one page: shrunk (never enlarged) to fit height x height.
  if (stop.load()) return;
  int stored = 0;
  const cv::Mat img = load_raster(src, &stored);
  const double k = std::min(1.0, std::min(double(height) / img.cols, double(height) / img.rows));
  cv::Mat small = img;
  if (k < 1.0)
    cv::resize(img, small, cv::Size(std::max(1, static_cast<int>(std::lround(img.cols * k))),
                                    std::max(1, static_cast<int>(std::lround(img.rows * k)))),
               0, 0, cv::INTER_LINEAR);
  on_page(0, small);
}

}  // namespace orvanta::inkpatch
