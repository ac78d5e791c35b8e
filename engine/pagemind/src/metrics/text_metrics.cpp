// Serif text metrics on FreeType, with fontconfig finding bare file names
// among the installed fonts.
#include "metrics/text_metrics.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

// Measures text in a serif face and derives fitted type sizes and wrapped line counts from the
// widths. Measuring holds the cache's mutex from the lookup of the face, by style and whole pixel
// size, until the last glyph advance is added; functions ending in _locked rely on the caller
// holding it. Failed loads are cached like successful ones. When no face serves, the width is
// estimated from the character count, so fitting and line counting still work.
struct FitFont {
  FT_Face face = nullptr;
  std::string path;
  int px = 0;
  ~FitFont() {
    if (face) FT_Done_Face(face);
  }
};

namespace {

using Key = std::tuple<bool, bool, int>;

// The process-wide face cache. FreeType faces are not safe to use from two
// threads at once, so the lock is held for loading and for measuring.
struct FontCache {
  std::mutex mutex;
  FT_Library library = nullptr;
  bool library_failed = false;
  std::map<Key, std::unique_ptr<FitFont>> fonts;  // nullptr: nothing loadable
  std::optional<std::map<std::string, std::string>> installed;  // file name -> path
  long searches = 0;

  // Faces must go first: FT_Done_FreeType would free the ones still open, and the FitFont
  // destructors would then release them a second time.
  ~FontCache() {
    fonts.clear();
    if (library) FT_Done_FreeType(library);
  }
};

FontCache& cache() {
  static FontCache c;
  return c;
}

// File names of the installed fonts that fontconfig knows, to their paths.
const std::map<std::string, std::string>& installed_fonts(FontCache& c) {
  if (c.installed) return *c.installed;
  // The empty map is set before fontconfig is asked, so a failed start is remembered and not tried
  // again.
  c.installed.emplace();
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return *c.installed;
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FILE, nullptr);
  if (FcFontSet* set = FcFontList(config, pat, os)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file) {
        const std::filesystem::path p(reinterpret_cast<const char*>(file));
        // The first path listed for a file name stays. The strings are copied because the file
        // pointer belongs to the set destroyed below.
        c.installed->try_emplace(p.filename().string(), p.string());
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  FcConfigDestroy(config);
  return *c.installed;
}

// Builds paths without checking that they exist; load_locked finds out by opening them. The lock
// is needed because the first call fills c.installed.
std::vector<std::string> candidates_locked(FontCache& c, bool bold, bool italic) {
  std::vector<std::string> names{detail::FONT_FILES.at({bold, italic})};
  for (const auto& f : detail::FONT_FALLBACKS.at({bold, italic})) names.push_back(f);
  std::vector<std::string> out;
  const auto& installed = installed_fonts(c);
  for (const auto& name : names) {
    // A bare name is looked up among the installed fonts, as a system font
    // loader would.
    if (auto it = installed.find(name); it != installed.end()) out.push_back(it->second);
#ifdef _WIN32
    const auto windir = env_value("WINDIR");
    out.push_back((std::filesystem::path(windir && !windir->empty() ? *windir : "C:\\Windows") /
                   "Fonts" / name)
                      .string());
#endif
    for (const auto& dir : detail::FONT_DIRS) out.push_back(dir + "/" + name);
  }
  return out;
}

const FitFont* load_locked(FontCache& c, bool bold, bool italic, int font_px) {
  const Key key{bold, italic, font_px};
  if (auto it = c.fonts.find(key); it != c.fonts.end()) return it->second.get();
  ++c.searches;
  std::unique_ptr<FitFont> found;
  // A failed start of FreeType is remembered too, so later misses skip it and cache a null entry.
  if (!c.library && !c.library_failed && FT_Init_FreeType(&c.library) != 0) {
    c.library = nullptr;
    c.library_failed = true;
  }
  if (c.library && font_px > 0) {
    for (const auto& path : candidates_locked(c, bold, italic)) {
      FT_Face face = nullptr;
      if (FT_New_Face(c.library, path.c_str(), 0, &face) != 0) continue;
      if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font_px)) != 0) {
        FT_Done_Face(face);
        continue;
      }
      found = std::make_unique<FitFont>();
      found->face = face;
      found->path = path;
      found->px = font_px;
      break;
    }
  }
  // Taken before the move and still valid after it: the map then owns the object, and entries stay
  // until the cache is destroyed.
  const FitFont* result = found.get();
  c.fonts[key] = std::move(found);
  return result;
}

// Advance of the text at the face's pixel size, unhinted, with the font's
// pair kerning; nothing when a glyph fails to load.
std::optional<double> advance_locked(const FitFont& font, std::string_view text) {
  const std::u32string cps = text::to_u32(text);
  FT_Face face = font.face;
  double total = 0.0;
  FT_UInt prev = 0;
  const bool kerning = FT_HAS_KERNING(face);
  for (char32_t cp : cps) {
    const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(cp));
    // Glyph 0 means the font lacks the character: it takes no part in kerning, but the width of
    // the font's missing-glyph shape is still added below.
    if (kerning && prev && glyph) {
      FT_Vector k;
      if (FT_Get_Kerning(face, prev, glyph, FT_KERNING_UNFITTED, &k) == 0) total += k.x / 64.0;
    }
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
      return std::nullopt;
    // The linear advance is in 16.16 fixed point and the kerning in 26.6, hence the divisors 65536
    // and 64.
    total += static_cast<double>(face->glyph->linearHoriAdvance) / 65536.0;
    prev = glyph;
  }
  return total;
}

// The pieces are views into the caller's text and live no longer than it. There is one more piece
// than line breaks, so empty text gives one empty piece.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace

namespace detail {

std::vector<std::string> font_candidates(bool bold, bool italic) {
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  return candidates_locked(c, bold, italic);
}

std::string font_path(const FitFont& font) { return font.path; }

long font_searches() {
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  return c.searches;
}

}  // namespace detail

const FitFont* _load_fit_font(bool bold, bool italic, int font_px) {
  if (switch_set("ORVANTA_NOFONT")) return nullptr;
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  return load_locked(c, bold, italic, font_px);
}

std::optional<double> _measure_text_px(std::string_view text, double font_px, bool bold,
                                       bool italic) {
  if (!(font_px >= 1.0) || text.empty()) return std::nullopt;
  if (!switch_set("ORVANTA_NOFONT")) {
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    // load_locked is called directly because _load_fit_font would lock the same non-recursive
    // mutex again. The cast drops the fraction: 12.7 px is measured with the 12 px face.
    if (const FitFont* font = load_locked(c, bold, italic, static_cast<int>(font_px))) {
      if (auto w = advance_locked(*font, text)) return w;
    }
  }
  // Also reached when a glyph fails to load. Twenty characters at 10 px give 0.52 * 10 * 20 = 104
  // px.
  return detail::HEURISTIC_ADVANCE * font_px * static_cast<double>(text::length(text));
}

double _fit_font_pt(std::string_view text, double base_pt, int target_w_px, int dpi, bool bold,
                    bool italic) {
  if (target_w_px <= 0) return base_pt;
  const double px = base_pt * dpi / 72.0;
  double widest = 0.0;
  for (const auto piece : split_lines(text)) {
    const auto w = _measure_text_px(piece, px, bold, italic);
    if (!w) return base_pt;
    widest = std::max(widest, *w);
  }
  if (widest <= target_w_px * 1.02) return base_pt;
  // Width is taken as proportional to size: 12 pt with a widest line of 500 px and a target of 400
  // px gives 9.6 pt, above the 0.6 bound of 7.2 pt.
  const double scaled = base_pt * (target_w_px / widest);
  return std::max({scaled, static_cast<double>(MIN_FONT_PT), 0.6 * base_pt});
}

int _estimate_wrapped_lines(std::string_view text, double font_pt, int frame_w_px, int dpi,
                            bool bold, bool italic) {
  if (frame_w_px <= 0 || text.empty()) return 1;
  const double px = font_pt * dpi / 72.0;
  long total = 0;
  for (const auto piece : split_lines(text)) {
    if (piece.empty()) {
      total += 1;
      continue;
    }
    const auto w = _measure_text_px(piece, px, bold, italic);
    if (!w) return 1;
    // Rounds up to whole frames: in a 500 px frame, 1000 px gives floor(1499 / 500) = 2 lines and
    // 1001 px gives 3. An overhang of less than one pixel starts no new line.
    const double lines = std::floor((*w + frame_w_px - 1) / frame_w_px);
    total += std::max(1L, static_cast<long>(lines));
  }
  return static_cast<int>(std::max(1L, total));
}

}  // namespace orvanta::pagemind
