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

// A word drawn on a page and the box of its ink.
struct DrawnWord {
  std::string text;
  cv::Rect box;
};

// Real text on a test page: Liberation Serif rasterised by FreeType, black on
// the page's white, with the ink box of every word drawn.
class TextPen {
 public:
  explicit TextPen(int px);  // the type's size in pixels
  ~TextPen();
  TextPen(const TextPen&) = delete;
  TextPen& operator=(const TextPen&) = delete;

  // Advance of the text in pixels.
  int measure(const std::string& utf8) const;
  // The words with their left edges at xs, on the baseline.
  std::vector<DrawnWord> words(cv::Mat& page, const std::vector<std::string>& words, const std::vector<int>& xs,
                               int baseline) const;
  // The text from x on, its words a blank apart.
  std::vector<DrawnWord> line(cv::Mat& page, const std::string& utf8, int x, int baseline) const;

 private:
  struct Face;
  Face* face_;
  int px_;
};

// The ink box of some drawn words together.
cv::Rect ink_box(const std::vector<DrawnWord>& words);

}  // namespace textpass_test
