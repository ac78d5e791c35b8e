// Small PDFs written by hand for the text-layer tests: pages with the
// standard fonts F1 Helvetica, F2 Helvetica-Bold, F3 Times-Italic, F4 a
// Helvetica whose text maps to private-use code points (a pictogram font
// without a usable map), and uncompressed RGB images /Im0, /Im1, ...
// Content is written in PDF user space (origin bottom-left).
#pragma once

#include "../support/pdf_file.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace textlayer_test {

inline std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

struct SketchPage {
  double width = 595;
  double height = 842;
  std::string content;
  std::vector<cv::Mat> images;  // 8-bit RGB
};

inline std::string make_pdf(const std::vector<SketchPage>& pages) {
  std::vector<std::string> objs;  // object i + 1
  auto add = [&objs](std::string body) {
    objs.push_back(std::move(body));
    return static_cast<int>(objs.size());
  };
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add("");  // the page tree, filled in at the end
  std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /PUA def "
      "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <20> <7E> <F020> endbfrange "
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  const int tounicode = add("<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream");
  const int f1 = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int f2 = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  const int f3 = add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic /Encoding /WinAnsiEncoding >>");
  const int f4 = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + std::to_string(tounicode) +
                     " 0 R >>");
  const std::string fonts = "/Font << /F1 " + std::to_string(f1) + " 0 R /F2 " + std::to_string(f2) + " 0 R /F3 " +
                            std::to_string(f3) + " 0 R /F4 " + std::to_string(f4) + " 0 R >>";
  std::vector<int> kids;
  for (const auto& p : pages) {
    std::string xobjects;
    for (size_t i = 0; i < p.images.size(); ++i) {
      const cv::Mat& im = p.images[i];
      std::string data(reinterpret_cast<const char*>(im.data), im.total() * 3);
      const int id = add("<< /Type /XObject /Subtype /Image /Width " + std::to_string(im.cols) + " /Height " +
                         std::to_string(im.rows) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
      xobjects += " /Im" + std::to_string(i) + " " + std::to_string(id) + " 0 R";
    }
    const int content =
        add("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content + "\nendstream");
    const int page = add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(p.width) + " " + num(p.height) +
                         "] /Contents " + std::to_string(content) + " 0 R /Resources << " + fonts +
                         (xobjects.empty() ? "" : " /XObject <<" + xobjects + " >>") + " >> >>");
    kids.push_back(page);
  }
  std::string k;
  for (int id : kids) k += std::to_string(id) + " 0 R ";
  objs[1] = "<< /Type /Pages /Kids [" + k + "] /Count " + std::to_string(kids.size()) + " >>";
  return ::orvanta::pagemind::testpdf::assemble_pdf(objs);
}

// Text with its baseline at y from the top of a page `page_h` high.
inline std::string text(double x, double y_top, const std::string& font, double size, const std::string& t,
                        double page_h = 842) {
  std::string esc;
  for (char c : t) {
    if (c == '(' || c == ')' || c == '\\') esc += '\\';
    esc += c;
  }
  return "BT /" + font + " " + num(size) + " Tf " + num(x) + " " + num(page_h - y_top) + " Td (" + esc + ") Tj ET\n";
}

// A filled rectangle given from the top-left corner.
inline std::string fill_rect(double x, double y_top, double w, double h, double page_h = 842) {
  return num(x) + " " + num(page_h - y_top - h) + " " + num(w) + " " + num(h) + " re f\n";
}

// An image /Im<i> placed in the box (top-left corner, size) in points.
inline std::string place_image(int i, double x, double y_top, double w, double h, double page_h = 842) {
  return "q " + num(w) + " 0 0 " + num(h) + " " + num(x) + " " + num(page_h - y_top - h) + " cm /Im" +
         std::to_string(i) + " Do Q\n";
}

}  // namespace textlayer_test
