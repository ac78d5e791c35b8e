// Shared helpers of the textpass tests: fixture files, outside checkers
// (qpdf, pdftotext, pdfimages) and small decoders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/docbase/process.hpp"

namespace textpass_test {

namespace fs = std::filesystem;

struct BBoxWord {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
};
struct BBoxPage {
  double width = 0, height = 0;
  std::vector<BBoxWord> words;
};

// `qpdf --check` accepts the file (exit code 0, or 3 for warnings only is
// refused too: the file must be clean).
::testing::AssertionResult qpdf_clean(const fs::path& pdf);
// The pages and words that `pdftotext -bbox` reads from the file.
std::vector<BBoxPage> pdftotext_bbox(const fs::path& pdf);
// The plain text of one page (1-based) by `pdftotext -layout`.
std::string pdftotext_page(const fs::path& pdf, int page);
// The raw image streams `pdfimages -j` writes, in order ("img-000.jpg", ...).
std::vector<fs::path> pdfimages_j(const fs::path& pdf, const fs::path& dir);

// A JPEG written with libjpeg: RGB or grey picture, JFIF density in dots per
// inch (0: none), baseline or progressive.
void write_jpeg(const fs::path& path, const cv::Mat& picture, int dpi, bool progressive, int quality = 90);

// zlib inflate of a whole stream.
std::string inflate(const std::string& data);

std::string read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const std::string& bytes);

// A page of dark text lines on white, drawn with OpenCV's Hershey font.
cv::Mat text_picture(int width, int height, const std::vector<std::string>& lines, double scale = 1.0);

}  // namespace textpass_test
