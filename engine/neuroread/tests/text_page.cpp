/*
 * Renders text with FreeType into white images that serve as printed pages or single lines. A page
 * or line is sized as a grey canvas, each string is drawn on it from a baseline position, and the
 * finished canvas is expanded to three equal channels. The font file is looked up through
 * fontconfig once per process and shared by all drawing. Callers should check have_font first,
 * because drawing throws when the font cannot be opened.
 */
#include "text_page.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace orvanta::neuroread::testing {

namespace {

// The static initialiser runs once, even with several threads. Fontconfig may answer with a
// substitute, so the file need not be Liberation Sans; the path stays empty if no match gives a
// file.
std::string font_file() {
  static std::string path = [] {
    std::string found;
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans"));
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    if (FcPattern* match = FcFontMatch(config, pat, &res)) {
      FcChar8* file = nullptr;
      // The returned string belongs to the match pattern, so it is copied before that pattern is
      // destroyed.
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) found = reinterpret_cast<char*>(file);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    FcConfigDestroy(config);
    return found;
  }();
  return path;
}

// Draws the text with its baseline at (x, y), dark on the grey canvas.
void draw(cv::Mat& grey, const std::string& text, int x, int y, int px) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType");
  FT_Face face;
  if (FT_New_Face(lib, font_file().c_str(), 0, &face)) {
    FT_Done_FreeType(lib);
    throw std::runtime_error("font " + font_file());
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
  int pen = x;
  for (unsigned char ch : text) {  // the test texts are ASCII
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int left = pen + face->glyph->bitmap_left;
    // bitmap_top counts upwards from the baseline while image rows count downwards, hence the
    // subtraction.
    const int top = y - face->glyph->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      for (unsigned c = 0; c < bm.width; ++c) {
        const int yy = top + static_cast<int>(r), xx = left + static_cast<int>(c);
        if (yy < 0 || xx < 0 || yy >= grey.rows || xx >= grey.cols) continue;
        const int a = bm.buffer[r * static_cast<unsigned>(bm.pitch) + c];
        auto& px_ref = grey.at<uchar>(yy, xx);
        // Coverage 0 gives 255, 128 gives 138 and 255 gives 20. Taking the minimum keeps a glyph's
        // empty corners from erasing ink of its neighbour.
        px_ref = static_cast<uchar>(std::min<int>(px_ref, 255 - a * 235 / 255));
      }
    }
    // The advance is in 1/64 pixel, so the shift leaves whole pixels.
    pen += static_cast<int>(face->glyph->advance.x >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

}  // namespace

bool have_font() { return !font_file().empty(); }

cv::Mat text_page(const std::vector<std::string>& lines, int px, int w, int h) {
  cv::Mat grey(h, w, CV_8UC1, cv::Scalar(255));
  const int top = h / 10;
  // With the default page and 20 lines, top is 350 and the pitch is 2808 / 20 = 140, so baselines
  // fall at 400, 540 and so on. No lines would mean dividing by zero.
  const int pitch = lines.empty() ? 0 : (h - 2 * top) / static_cast<int>(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) draw(grey, lines[i], w / 10, top + static_cast<int>(i) * pitch + px, px);
  cv::Mat rgb;
  cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
  return rgb;
}

cv::Mat text_line(const std::string& text, int px) {
  // Allows 0.7 em per character plus two em of margin: ten characters at 40 px give 280 + 80 =
  // 360.
  const int w = static_cast<int>(text.size()) * px * 7 / 10 + 2 * px;
  const int h = px * 2;
  cv::Mat grey(h, w, CV_8UC1, cv::Scalar(255));
  draw(grey, text, px / 2, px * 13 / 10, px);
  cv::Mat rgb;
  cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
  return rgb;
}

std::vector<std::string> sample_lines() {
  return {"Invoice 20417 dated March 12",       "Total amount due 15370 EUR",
          "Payment terms 30 days net",          "Delivery address 18 Baker Street",
          "Order number 99812 confirmed",       "Contact phone 555 0192",
          "Quality control passed 2024",        "Shipping weight 42 kg",
          "Account balance 7800 USD",           "Warehouse section B 14",
          "Product code AX 3391",               "Customer reference 66120",
          "Tax rate 20 percent applied",        "Signed by the chief accountant",
          "Valid until December 31",            "Page 1 of 1 copies 3",
          "Bank transfer received in full",     "Serial number 408 771 256",
          "Meeting room 12 at 10 am",           "Please keep this receipt"};
}

}  // namespace orvanta::neuroread::testing
