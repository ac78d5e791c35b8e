// Test PDFs written with MuPDF's PDF writer from small content streams, so
// that every fixture's source sits beside the test that reads it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <ostream>

#include "orvanta/docbase/pdf.hpp"

namespace orvanta::docbase::detail {
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "Rect(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ")";
}
inline void PrintTo(const Pt& p, std::ostream* os) { *os << "Pt(" << p.x << ", " << p.y << ")"; }
}  // namespace orvanta::docbase::detail

namespace docbase_fixtures {

struct FixturePage {
  double width = 595;
  double height = 842;
  int rotate = 0;
  // The page's resource dictionary as PDF text, for example
  // "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>".
  std::string resources = "<< >>";
  // Images added under /XObject with these names (RGB, or RGBA with a soft mask).
  std::vector<std::pair<std::string, cv::Mat>> images;
  // A TrueType font added as /FU with Identity-H encoding; "@U(text)" in the
  // content becomes the hex glyph string of the UTF-8 text in that font.
  std::string cid_font;
  std::string content;
  // Square annotations with their own appearance stream: (rect in PDF
  // user space x0 y0 x1 y1, appearance content).
  std::vector<std::pair<std::string, std::string>> annotations;
};

struct Encryption {
  std::string user_password;
  std::string owner_password;
};

// The bytes of a PDF with these pages (none gives a document without pages).
std::string make_pdf(const std::vector<FixturePage>& pages, const Encryption* enc = nullptr);

// Resource text for unembedded standard fonts: {{"F1", "Helvetica"}, ...}.
std::string font_resources(const std::vector<std::pair<std::string, std::string>>& fonts);

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace docbase_fixtures
