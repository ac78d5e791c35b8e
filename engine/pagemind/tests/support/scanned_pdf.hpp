// Test fixtures: a scanned PDF made of page pictures, each one JPEG drawn
// over the whole page.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pdf_file.hpp"

namespace orvanta::pagemind::testing {

// A scanned PDF of RGB pages at `dpi`, each page one JPEG of `quality`.
inline std::string scanned_pdf(const std::vector<cv::Mat>& rgb_pages, int dpi = 300, int quality = 92) {
  std::vector<std::string> objs;  // objects 1..n, filled below
  const size_t n = rgb_pages.size();
  // 1 catalog, 2 pages, then per page: page, content, image.
  objs.resize(2 + 3 * n);
  std::ostringstream kids;
  for (size_t i = 0; i < n; ++i) kids << (3 + 3 * i) << " 0 R ";
  objs[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objs[1] = "<< /Type /Pages /Kids [" + kids.str() + "] /Count " + std::to_string(n) + " >>";
  for (size_t i = 0; i < n; ++i) {
    const cv::Mat& rgb = rgb_pages[i];
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    std::vector<uchar> jpg;
    cv::imencode(".jpg", bgr, jpg, {cv::IMWRITE_JPEG_QUALITY, quality});
    const double w = rgb.cols * 72.0 / dpi, h = rgb.rows * 72.0 / dpi;
    std::ostringstream page, content;
    content.setf(std::ios::fixed);
    content.precision(2);
    content << "q " << w << " 0 0 " << h << " 0 0 cm /Im0 Do Q";
    page.setf(std::ios::fixed);
    page.precision(2);
    page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << w << " " << h << "] /Contents " << (4 + 3 * i)
         << " 0 R /Resources << /XObject << /Im0 " << (5 + 3 * i) << " 0 R >> >> >>";
    objs[2 + 3 * i] = page.str();
    const std::string cs = content.str();
    objs[3 + 3 * i] = "<< /Length " + std::to_string(cs.size()) + " >>\nstream\n" + cs + "\nendstream";
    objs[4 + 3 * i] = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(rgb.cols) + " /Height " +
                      std::to_string(rgb.rows) +
                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                      std::to_string(jpg.size()) + " >>\nstream\n" + std::string(jpg.begin(), jpg.end()) +
                      "\nendstream";
  }
  return ::orvanta::pagemind::testpdf::assemble_pdf(objs, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

}  // namespace orvanta::pagemind::testing
