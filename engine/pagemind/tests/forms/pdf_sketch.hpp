// Small PDFs written by hand for the form tests: one page with a content
// stream and the standard fonts F1 Helvetica, F2 Helvetica-Bold,
// F3 Times-Italic and F4 Courier (Latin text only).
#pragma once

#include "../support/pdf_file.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "orvanta/docbase/pdf.hpp"

namespace forms_test {

inline std::string pdf_num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// The bytes of a one-page PDF (page size in points, content in PDF user space).
inline std::string sketch_pdf(const std::string& content, double width = 595, double height = 842) {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + pdf_num(width) + " " + pdf_num(height) +
          "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
  };
  return ::orvanta::pagemind::testpdf::assemble_pdf(objs);
}

// Builds a content stream in page coordinates (origin top-left, y down).
class Sketch {
 public:
  explicit Sketch(double page_h = 842) : h_(page_h) {}

  Sketch& hline(double y, double x0, double x1) {
    s_ += pdf_num(x0) + " " + pdf_num(h_ - y) + " m " + pdf_num(x1) + " " + pdf_num(h_ - y) + " l S\n";
    return *this;
  }
  Sketch& vline(double x, double y0, double y1) {
    s_ += pdf_num(x) + " " + pdf_num(h_ - y0) + " m " + pdf_num(x) + " " + pdf_num(h_ - y1) + " l S\n";
    return *this;
  }
  // A stroked grid over all the given edges.
  Sketch& grid(const std::vector<double>& xs, const std::vector<double>& ys) {
    for (double y : ys) hline(y, xs.front(), xs.back());
    for (double x : xs) vline(x, ys.front(), ys.back());
    return *this;
  }
  // Text with its baseline at y; font "F1".."F4".
  Sketch& text(double x, double baseline, const std::string& font, double size, const std::string& t) {
    std::string esc;
    for (char c : t) {
      if (c == '(' || c == ')' || c == '\\') esc += '\\';
      esc += c;
    }
    s_ += "BT /" + font + " " + pdf_num(size) + " Tf " + pdf_num(x) + " " + pdf_num(h_ - baseline) + " Td (" + esc +
          ") Tj ET\n";
    return *this;
  }
  Sketch& raw(const std::string& s) {
    s_ += s;
    return *this;
  }
  const std::string& content() const { return s_; }

  std::unique_ptr<orvanta::docbase::Doc> open(double width = 595) const {
    return orvanta::docbase::open_pdf_bytes(sketch_pdf("0 G 0.6 w\n" + s_, width, h_), "form-test.pdf");
  }

 private:
  double h_;
  std::string s_;
};

}  // namespace forms_test
