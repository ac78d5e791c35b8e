// Text measured in the metric of a serif font (Times New Roman, else the
// metric-compatible Liberation Serif, else DejaVu Serif), type sizes fitted to
// widths, and wrapped line counts. Without a loadable font every width is
// estimated from the number of characters.
//
// The faces are loaded once per (bold, italic, whole pixel size) and kept for
// the life of the process in a cache guarded by a mutex, so exports and
// recognition threads may measure at the same time.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta::pagemind {

// A loaded measuring face at one whole pixel size; owned by the cache.
struct FitFont;

namespace detail {

using FontStyle = std::pair<bool, bool>;  // (bold, italic)

// First choice per style: the Times New Roman files of Windows.
inline const std::map<FontStyle, std::string> FONT_FILES = {
    {{false, false}, "times.ttf"},
    {{true, false}, "timesbd.ttf"},
    {{false, true}, "timesi.ttf"},
    {{true, true}, "timesbi.ttf"}};
// Further choices per style: Liberation Serif (metric-compatible with Times
// New Roman), then DejaVu Serif.
inline const std::map<FontStyle, std::vector<std::string>> FONT_FALLBACKS = {
    {{false, false}, {"LiberationSerif-Regular.ttf", "DejaVuSerif.ttf"}},
    {{true, false}, {"LiberationSerif-Bold.ttf", "DejaVuSerif-Bold.ttf"}},
    {{false, true}, {"LiberationSerif-Italic.ttf", "DejaVuSerif-Italic.ttf"}},
    {{true, true}, {"LiberationSerif-BoldItalic.ttf", "DejaVuSerif-BoldItalic.ttf"}}};
// Folders searched for every file name, in order.
inline const std::vector<std::string> FONT_DIRS = {
    "/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/liberation2",
    "/usr/share/fonts/liberation", "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts"};
inline constexpr double HEURISTIC_ADVANCE = 0.52;

// The paths tried for a style, in order: for every file name the name found
// by fontconfig among the installed fonts, the Windows fonts folder (on
// Windows only), then each folder of FONT_DIRS.
std::vector<std::string> font_candidates(bool bold, bool italic);
// The file a loaded face came from.
std::string font_path(const FitFont& font);
// How many times the font folders were searched (cache misses).
long font_searches();

}  // namespace detail

// The measuring face of that style at `font_px` pixels, or nullptr when
// ORVANTA_NOFONT is set or no candidate loads. A miss is cached too.
const FitFont* _load_fit_font(bool bold, bool italic, int font_px);

// Advance width of `text` in pixels at `font_px`; nothing when `font_px` is
// below 1 or the text is empty. Uses the face at the whole pixel size, else
// the estimate 0.52 x font_px x characters.
std::optional<double> _measure_text_px(std::string_view text, double font_px, bool bold,
                                       bool italic);

// The size in points at which the widest line of `text` fits `target_w_px`:
// `base_pt` when it fits within 2 %, else one proportional step, never below
// MIN_FONT_PT nor 0.6 x base_pt.
double _fit_font_pt(std::string_view text, double base_pt, int target_w_px, int dpi, bool bold,
                    bool italic);

// Lines (at least 1) that `text` takes at `font_pt` in a frame `frame_w_px`
// wide, counting widths only (no word breaks).
int _estimate_wrapped_lines(std::string_view text, double font_pt, int frame_w_px, int dpi,
                            bool bold, bool italic);

}  // namespace orvanta::pagemind
