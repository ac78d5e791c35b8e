// The font object over FreeType, the font resolver with its process-wide cache,
// and the size and family fitting built on it.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

#include "detail.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::inkpatch {

// Loads, measures and draws text through FreeType, and fits a pixel size or a font family to a box
// of print. The fitting functions go through _size_for_height to _font, which looks in the
// process-wide cache and, on a miss, tries the candidate files with Font::load. Measuring and
// drawing share layout_line and the same load flags, so a measured box matches the drawn ink. A
// mutex in each font guards its FreeType face, and a separate one guards the cache.
struct Font::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  FT_Int32 load_flags = FT_LOAD_DEFAULT;
};

// The face goes first, because closing the library also frees the faces opened from it. The null
// checks cover a load that stopped halfway.
Font::~Font() {
  if (impl_) {
    if (impl_->face) FT_Done_Face(impl_->face);
    if (impl_->lib) FT_Done_FreeType(impl_->lib);
  }
}

// Returns nullptr on any failure; the half-built font then goes out of scope and its destructor
// releases what was opened.
std::shared_ptr<Font> Font::load(const std::string& path, int px, bool hinted) {
  std::shared_ptr<Font> f(new Font());
  f->impl_ = std::make_unique<Impl>();
  if (!hinted) f->impl_->load_flags = FT_LOAD_NO_HINTING;
  // Each font owns its FreeType library: faces never share state, so two
  // fonts can be used on two threads without a common lock.
  if (FT_Init_FreeType(&f->impl_->lib) != 0) return nullptr;
  if (FT_New_Face(f->impl_->lib, path.c_str(), 0, &f->impl_->face) != 0) return nullptr;
  FT_Face face = f->impl_->face;
  // A bitmap-only font has fixed sizes and could not serve an arbitrary px.
  if (!FT_IS_SCALABLE(face)) return nullptr;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) != 0) return nullptr;
  f->path_ = path;
  f->px_ = px;
  // FreeType gives these in 1/64 pixel, with the descender negative below the baseline; 960 gives
  // an ascent of 15 and -256 a descent of 4.
  f->ascent_ = static_cast<int>(std::lround(face->size->metrics.ascender / 64.0));
  f->descent_ = static_cast<int>(std::lround(-face->size->metrics.descender / 64.0));
  return f;
}

namespace {

struct Glyph {
  FT_UInt index;
  double pen_x;  // pixels from the origin
};

// Places the glyphs of one line: advances and kerning in 26.6 units.
std::vector<Glyph> layout_line(FT_Face face, FT_Int32 load_flags, const std::u32string& cps, double* total) {
  std::vector<Glyph> out;
  long pen = 0;
  FT_UInt prev = 0;
  const bool kern = FT_HAS_KERNING(face);
  for (char32_t c : cps) {
    const FT_UInt gi = FT_Get_Char_Index(face, c);
    // Index 0 stands for a character the font lacks, so no kerning is sought on either side of it.
    // Such a character still gets its place in the line, as glyph 0.
    if (kern && prev && gi) {
      FT_Vector d{};
      if (FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &d) == 0) pen += d.x;
    }
    out.push_back({gi, pen / 64.0});
    // A glyph that fails to load stays in the list but adds no width. The advance can depend on
    // hinting, so the flags must be those used for rendering.
    if (FT_Load_Glyph(face, gi, load_flags) == 0) pen += face->glyph->advance.x;
    prev = gi;
  }
  if (total) *total = pen / 64.0;
  return out;
}

}  // namespace

// The box is relative to the point that draw takes as x, y: the left end of the line at ascender
// height. Right and bottom are exclusive, and left can be negative when the first glyph reaches
// back past the origin.
InkBox Font::text_box(const std::string& text) const {
  std::lock_guard lock(mu_);
  FT_Face face = impl_->face;
  const auto glyphs = layout_line(face, impl_->load_flags, orvanta::text::to_u32(text), nullptr);
  bool any = false;
  InkBox box;
  for (const auto& g : glyphs) {
    // The face has a single glyph slot, which layout_line has already overwritten, so each glyph
    // is loaded again before rendering. That shared slot is also why the lock is held throughout.
    if (FT_Load_Glyph(face, g.index, impl_->load_flags) != 0) continue;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    // Spaces have no bitmap, so leading or trailing ones do not widen the box, though they do
    // count in advance.
    if (bm.width == 0 || bm.rows == 0) continue;
    const int x0 = static_cast<int>(std::floor(g.pen_x)) + face->glyph->bitmap_left;
    // bitmap_top is measured up from the baseline while y runs down: with an ascent of 15 and a
    // bitmap_top of 11, the ink starts at row 4.
    const int y0 = ascent_ - face->glyph->bitmap_top;
    const int x1 = x0 + static_cast<int>(bm.width);
    const int y1 = y0 + static_cast<int>(bm.rows);
    if (!any) {
      box = {x0, y0, x1, y1};
      any = true;
    } else {
      box.left = std::min(box.left, x0);
      box.top = std::min(box.top, y0);
      box.right = std::max(box.right, x1);
      box.bottom = std::max(box.bottom, y1);
    }
  }
  return box;  // all zero when the text leaves no ink
}

// The pen position after the last glyph, not the width of the ink: trailing spaces and side
// bearings are included.
double Font::advance(const std::string& text) const {
  std::lock_guard lock(mu_);
  double total = 0;
  layout_line(impl_->face, impl_->load_flags, orvanta::text::to_u32(text), &total);
  return total;
}

// Blends the text into the canvas with its ascender line at y and its origin at x, both rounded
// down to whole pixels. Pixels outside the canvas are skipped, so text may overhang any edge.
void Font::draw(cv::Mat& canvas, double x, double y, const std::string& text,
                const cv::Scalar& colour) const {
  std::lock_guard lock(mu_);
  FT_Face face = impl_->face;
  const auto glyphs = layout_line(face, impl_->load_flags, orvanta::text::to_u32(text), nullptr);
  const int ox = static_cast<int>(std::floor(x));
  const int oy = static_cast<int>(std::floor(y));
  for (const auto& g : glyphs) {
    if (FT_Load_Glyph(face, g.index, impl_->load_flags) != 0) continue;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int gx = ox + static_cast<int>(std::floor(g.pen_x)) + face->glyph->bitmap_left;
    const int gy = oy + ascent_ - face->glyph->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const int yy = gy + static_cast<int>(r);
      if (yy < 0 || yy >= canvas.rows) continue;
      // Rows are stepped by pitch, since a bitmap row may be padded beyond its width.
      const unsigned char* src = bm.buffer + static_cast<long>(r) * bm.pitch;
      for (unsigned c = 0; c < bm.width; ++c) {
        const int xx = gx + static_cast<int>(c);
        if (xx < 0 || xx >= canvas.cols || src[c] == 0) continue;
        // Coverage is the weight of the colour: black at coverage 128 over a white 255 leaves 255
        // * 127 / 255 = 127.
        const double a = src[c] / 255.0;
        switch (canvas.type()) {
          case CV_8UC1: {
            auto& p = canvas.at<uchar>(yy, xx);
            p = cv::saturate_cast<uchar>(p * (1 - a) + colour[0] * a);
            break;
          }
          case CV_32FC1: {
            auto& p = canvas.at<float>(yy, xx);
            p = static_cast<float>(p * (1 - a) + colour[0] * a);
            break;
          }
          case CV_8UC3: {
            auto& p = canvas.at<cv::Vec3b>(yy, xx);
            for (int k = 0; k < 3; ++k)
              p[k] = cv::saturate_cast<uchar>(p[k] * (1 - a) + colour[k] * a);
            break;
          }
          default:
            throw std::invalid_argument("Font::draw: unsupported canvas");
        }
      }
    }
  }
}

// ------------------------------------------------------------ resolver --

namespace {

using FontKey = std::tuple<bool, bool, int, std::string, bool>;  // the last: hinted
// Guards fonts_cache and is held only for the lookup and the insert, so loading a file does not
// block other threads.
std::mutex g_fonts_mu;
std::map<FontKey, FontPtr>& fonts_cache() {
  static std::map<FontKey, FontPtr> cache;  // misses are cached as nullptr
  return cache;
}

std::string windows_fonts_dir() {
  const char* w = std::getenv("WINDIR");
  return (std::filesystem::path(w ? w : "C:\\Windows") / "Fonts").string();
}

}  // namespace

// Lists paths in order of preference: each file set is tried in every directory before the next
// set. The bare name comes first and is resolved against the working directory.
std::vector<std::string> font_candidates(bool bold, bool italic, const std::string& family) {
  std::vector<std::string> out;
  const int slot = detail::STYLE_IDX(bold, italic);
  for (const auto& set : detail::FAMILY_FILES(family)) {
    const char* name = set[static_cast<size_t>(slot)];
    // A set without a file for this style is passed over, leaving the style to the later sets.
    if (!name || !*name) continue;
    out.emplace_back(name);
    out.push_back((std::filesystem::path(windows_fonts_dir()) / name).string());
    for (const char* dir : detail::FONT_DIRS) out.push_back((std::filesystem::path(dir) / name).string());
  }
  return out;
}

// Returns nullptr when no candidate loads. Entries are never removed, so a font file added after a
// miss is not seen for that key until the process restarts.
FontPtr _font(bool bold, bool italic, int px, const std::string& family, bool hinted) {
  const FontKey key{bold, italic, px, family, hinted};
  {
    std::lock_guard lock(g_fonts_mu);
    auto it = fonts_cache().find(key);
    if (it != fonts_cache().end()) return it->second;
  }
  FontPtr found;
  // The key keeps the px asked for, so sizes below the minimum get separate entries that load at
  // the same size.
  const int size = std::max(px, MIN_FONT_PX);
  for (const auto& cand : font_candidates(bold, italic, family)) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(cand, ec)) continue;
    found = Font::load(cand, size, hinted);
    if (found) break;
  }
  std::lock_guard lock(g_fonts_mu);
  // Two threads may load the same key at once; emplace keeps the first one in, and both callers
  // get that shared font.
  return fonts_cache().emplace(key, found).first->second;
}

FontPtr _font(bool bold, bool italic, int px, const std::string& family) {
  return _font(bold, italic, px, family, true);
}

// ------------------------------------------------------------- fitting --

std::pair<FontPtr, std::optional<int>> _size_for_height(const std::string& probe, int h_px,
                                                        bool bold, bool italic,
                                                        const std::string& family) {
  // Starts from a guess that ink is 0.72 of the pixel size, then rescales by the measured ink. For
  // h_px 18 the guess is 25; if the ink there is 19 high, the next size is 25 * 18 / 19, rounded
  // to 24. Hinting and rounding keep the height from scaling exactly, hence the repeated passes,
  // capped at six in case the size swings between two values.
  int px = std::max(static_cast<int>(std::nearbyint(h_px / 0.72)), MIN_FONT_PX);
  for (int pass = 0; pass < 6; ++pass) {
    FontPtr font = _font(bold, italic, px, family);
    if (!font) return {nullptr, std::nullopt};
    const InkBox b = font->text_box(probe);
    const int ih = b.bottom - b.top;
    // A probe without ink, such as spaces, cannot be measured, so the current size stands.
    if (ih <= 0) break;
    const int next =
        std::max(static_cast<int>(std::nearbyint(px * (static_cast<double>(h_px) / ih))), MIN_FONT_PX);
    if (next == px) break;
    px = next;
  }
  // The last pass may have changed px after its font was fetched, so the font is looked up again
  // to match the size returned.
  FontPtr font = _font(bold, italic, px, family);
  if (!font) return {nullptr, std::nullopt};
  return {font, px};
}

double _auto_pt(const std::string& text, int h_px, const std::string& family, int dpi) {
  const std::string probe = text.empty() ? "Ag" : text;
  const auto [font, px] = _size_for_height(probe, std::max(h_px, 1), false, false, family);
  if (!px) return 0.0;
  return round_to(*px * 72.0 / std::max(dpi, 1), 1);
}

// Fits the height first, then returns the width error as a share of the box: 210 drawn for a box
// of 200 gives 0.05. Smaller is better.
std::optional<double> _family_miss(const std::string& probe, int box_w, int h_px,
                                   const std::string& family) {
  const auto [font, px] = _size_for_height(probe, h_px, false, false, family);
  if (!font || box_w <= 0) return std::nullopt;
  const InkBox b = font->text_box(probe);
  const double w = b.right - b.left;
  return std::abs(w - box_w) / box_w;
}

// Serif is the answer for short probes, an empty box, a missing font and a tie; sans must be
// strictly closer.
std::string _pick_family(const std::string& probe, int box_w, int h_px, bool, bool) {
  const std::string t = orvanta::text::strip(probe);
  if (orvanta::text::length(t) < 4 || box_w <= 0) return "serif";
  const auto ms = _family_miss(t, box_w, h_px, "serif");
  const auto mn = _family_miss(t, box_w, h_px, "sans");
  if (!ms || !mn) return "serif";
  return *mn < *ms ? "sans" : "serif";
}

// Line boxes are in the OW by OH frame and are scaled to W by H pixels first: a width of 300 in a
// frame of 600 is 600 pixels on a page 1200 wide.
std::string _page_family(const std::vector<LineFragment>& lines, int W, int H, double OW,
                         double OH) {
  if (OW == 0 || OH == 0) throw std::invalid_argument("_page_family: empty line frame");
  double serif = 0, sans = 0;
  size_t chars = 0;
  for (const auto& l : lines) {
    const std::string t = orvanta::text::strip(l.text);
    const size_t n = orvanta::text::length(t);
    if (n < 10) continue;
    const int bw = static_cast<int>(std::trunc(((l.bbox[2] - l.bbox[0]) / OW) * W));
    const int bh = static_cast<int>(std::trunc(((l.bbox[3] - l.bbox[1]) / OH) * H));
    if (bw <= 0 || bh <= 0) continue;
    const auto ms = _family_miss(t, bw, bh, "serif");
    const auto mn = _family_miss(t, bw, bh, "sans");
    // A line counts only when both families could be measured, so the two sums cover the same
    // lines and can be compared directly.
    if (!ms || !mn) continue;
    // Weighted by length, so long lines decide: a miss of 0.2 over 10 characters adds 2, while
    // 0.03 over 40 adds 1.2.
    serif += *ms * static_cast<double>(n);
    sans += *mn * static_cast<double>(n);
    chars += n;
  }
  if (chars == 0) return "serif";
  return sans < serif ? "sans" : "serif";
}

}  // namespace orvanta::inkpatch
