#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "orvanta/layout/text.hpp"
#include "orvanta/textpass/textpass.hpp"
#include "text_util.hpp"

namespace orvanta::textpass {

namespace {

// Fixed-point with `decimals` places in the C form, whatever the process
// locale; a negative zero keeps its sign.
std::string fixed(double v, int decimals) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) throw std::runtime_error("число не помещается в PDF");
  return std::string(buf, end);
}

std::string integer(long long v) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

std::string padded10(long long v) {
  std::string s = integer(v);
  if (s.size() < 10) s.insert(0, 10 - s.size(), '0');
  return s;
}

Bytes deflate(const Bytes& data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                           reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
  if (rc != Z_OK) throw std::runtime_error("zlib: сжатие потока PDF не удалось");
  out.resize(size);
  return out;
}

constexpr const char* TO_UNICODE_CMAP =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n"
    "1 beginbfrange\n"
    "<0000> <FFFF> <0000>\n"
    "endbfrange\n"
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";

// The hidden text of one line: line breaks as blanks, trimmed; code points
// above U+FFFF as "?".
std::u32string layer_text(const std::string& utf8) {
  std::u32string u = text::to_u32(utf8);
  for (auto& c : u)
    if (c == U'\n' || c == U'\r') c = U' ';
  size_t a = 0, b = u.size();
  while (a < b && layer_space(u[a])) ++a;
  while (b > a && layer_space(u[b - 1])) --b;
  return u.substr(a, b - a);
}

std::string hex_codes(const std::u32string& u) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(u.size() * 4);
  for (char32_t c : u) {
    const unsigned v = c > 0xFFFF ? 0x3F : unsigned(c);
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(v >> shift) & 0xF];
  }
  return out;
}

// The words of a layer text, cut at layer white space: where each begins
// and how many code points it holds.
struct WordAt {
  size_t at = 0, size = 0;
};
std::vector<WordAt> words_of(const std::u32string& t) {
  std::vector<WordAt> out;
  for (size_t s = 0; s < t.size();) {
    if (layer_space(t[s])) {
      ++s;
      continue;
    }
    size_t end = s;
    while (end < t.size() && !layer_space(t[end])) ++end;
    out.push_back({s, end - s});
    s = end;
  }
  return out;
}

// Word k of a layer text, a blank after it unless it is the last.
std::u32string word_run(const std::u32string& t, const std::vector<WordAt>& words, size_t k) {
  std::u32string run = t.substr(words[k].at, words[k].size);
  if (k + 1 < words.size()) run += U' ';
  return run;
}

// Text extraction reads words as one line only while their baselines stay
// within half the font size of the line's first word's, and cuts a word whose
// own letters climb by half a point. A line may climb this share of its
// height over its length and still be written along its slant.
constexpr double MAX_CLIMB = 0.45;
// Lines turned further than this (degrees) are text set at an angle, which
// extraction follows along its own direction; they are written as they stand.
constexpr double MAX_FLATTENED_DEG = 10.0;

// The fonts of the layer: font d (of DROPS) has its box
// reach d / DROPS of the font size below the baseline and the rest above it,
// so that a word's box can stand lower than its baseline by that much. Font 0
// is the layer's usual font (/F1), the others /D1 .. /D31.
constexpr int DROPS = 32;

std::string drop_font(int d) { return d == 0 ? std::string("/F1") : "/D" + integer(d); }

// Whether a line climbs more than MAX_CLIMB of its height across its length
// (a scan or photograph turned by a degree or more) and so cannot be written
// along its own slant.
bool climbs(const PlacedTextLine& line, double sx, double sy) {
  const double L = std::max((line.x2 - line.x1) * sx, 0.5), H = std::max((line.y2 - line.y1) * sy, 0.5);
  return std::fabs(line.deg) <= MAX_FLATTENED_DEG && L * std::fabs(std::tan(line.deg * std::numbers::pi / 180.0)) >
                                                         MAX_CLIMB * H;
}

// The climb per point across of a steep line's slant and of the flatter line
// its baselines follow.
std::pair<double, double> slopes(double L, double H, double theta) {
  const double ux = std::cos(theta), uy = -std::sin(theta);
  const double slope = uy / ux;
  const double most = MAX_CLIMB * H / (L * ux);
  return {slope, std::fabs(slope) > most ? std::copysign(most, slope) : slope};
}

// How far a steep line's baselines must stand above the bottom of its type at
// the line's middle for every word's box to reach down onto its own place: by
// as much as the slant climbs above the flatter baseline under the word the
// most, at most half the type's height (the words at the far end stand as far
// below it). `at` holds where each word starts and ends along the line.
double least_lift(const std::vector<std::pair<double, double>>& at, double L, double H, double theta) {
  const auto [slope, flat] = slopes(L, H, theta);
  const double ux = std::cos(theta), mid_x = L * ux / 2.0;
  double most = 0.0;
  for (const auto& [start, end] : at) {
    const double xm = (start + end) / 2.0 * ux;
    most = std::max(most, (xm - mid_x) * (slope - flat));
  }
  return std::min(most, H / 2.0);
}

// Where a line's baseline stands at x (page pixels, y down) as it is
// written without a lift: along its slant, or a steep line's along its
// flatter line through the bottom of its type at its middle.
double written_base(const PlacedTextLine& l, double x, double sx, double sy) {
  const double t = std::tan(l.deg * std::numbers::pi / 180.0);
  if (!climbs(l, sx, sy)) return l.y2 + (x - l.x1) * t;
  const double L = std::max((l.x2 - l.x1) * sx, 0.5), H = std::max((l.y2 - l.y1) * sy, 0.5);
  const double flat = slopes(L, H, l.deg * std::numbers::pi / 180.0).second;  // points up per point across
  const double mid = (l.x1 + l.x2) / 2.0;
  return l.y2 + (mid - l.x1) * t - (x - mid) * flat * sx / sy;
}

// How far a steep line's baselines may rise (points) before they come within
// reach of a line above it: extraction takes a word whose baseline lies
// within half the type's height of a line's for a word of that line,
// wherever along the line it stands. The highest of the steep line's
// baselines is held against the lowest of each line above it where the two
// stand over each other, as that line is written: a steep line above that
// was itself raised by `lifts` (points) leaves as much more room, so that a
// stack of climbing lines (the signature lines under a form) rises together
// and keeps its distances.
double room_above(const std::vector<PlacedTextLine>& lines, size_t i, double sx, double sy,
                  const std::vector<double>& lifts) {
  const PlacedTextLine& me = lines[i];
  const double top = std::min(written_base(me, me.x1, sx, sy), written_base(me, me.x2, sx, sy));
  double room = std::numeric_limits<double>::infinity();
  for (size_t j = 0; j < lines.size(); ++j) {
    const PlacedTextLine& o = lines[j];
    const double a = std::max(me.x1, o.x1), b = std::min(me.x2, o.x2), m = (a + b) / 2.0;
    if (j == i || b <= a || written_base(o, m, sx, sy) >= written_base(me, m, sx, sy)) continue;
    const double low = std::max(written_base(o, a, sx, sy), written_base(o, b, sx, sy));
    room = std::min(room, (top - low) * sy + lifts[j] - 0.55 * std::max(me.y2 - me.y1, o.y2 - o.y1) * sy);
  }
  return std::max(room, 0.0);
}

// Where the words of a line stand along it (points from its start): as
// recognition found them, else each as long as its share of the line's
// characters.
std::vector<std::pair<double, double>> word_places(const PlacedTextLine& line, const std::u32string& t,
                                                   const std::vector<WordAt>& words, double sx) {
  const double n = static_cast<double>(t.size()), L = std::max((line.x2 - line.x1) * sx, 0.5);
  const bool spans_known = !line.words.empty() && line.words.size() == words.size();
  std::vector<std::pair<double, double>> at;
  for (size_t k = 0; k < words.size(); ++k) {
    if (spans_known)
      at.emplace_back(line.words[k].start * sx, line.words[k].end * sx);
    else
      at.emplace_back(L * double(words[k].at) / n, L * double(words[k].at + words[k].size) / n);
  }
  return at;
}

// A line too steep for its slant as a run of level words, their baselines
// along a flatter line that climbs just MAX_CLIMB of its height, so that
// extraction reads its words as one line and in order, and `lift` above the
// bottom of the type at the line's middle; each word's box is lowered from
// its baseline onto the word's own place on the slant by the font it is set
// in, as near as a box that holds its baseline can stand. `at` holds where
// each word starts and ends along the line, (e, f) where its baseline starts,
// in points.
std::string level_words(const std::u32string& t, const std::vector<WordAt>& words,
                        const std::vector<std::pair<double, double>>& at, double e, double f, double L, double H,
                        double theta, double lift, std::vector<bool>& used) {
  const double ux = std::cos(theta);
  const auto [slope, flat] = slopes(L, H, theta);
  const double mid_x = L * ux / 2.0;
  std::string out = "BT 3 Tr 1 0 0 1 " + fixed(e, 3) + " " + fixed(f, 3) + " Tm";
  int font = -1;
  double px = 0.0, py = 0.0;
  for (size_t k = 0; k < words.size(); ++k) {
    const double start = at[k].first, length = std::max(at[k].second - at[k].first, 0.05);
    const double x = start * ux, xm = (start + length / 2.0) * ux;
    const double bottom = xm * slope;  // the type's bottom under the word's middle
    const double ideal = lift + mid_x * slope + (xm - mid_x) * flat;
    const int d = std::clamp(static_cast<int>(std::lround((ideal - bottom) / H * DROPS)), 0, DROPS - 1);
    // The box stands on the type's bottom wherever the font's drop reaches
    // it: the baseline moves by less than a DROPS-th of the height for it.
    const double near = bottom + H * d / DROPS;
    const double base = std::fabs(near - ideal) <= 0.5 * H / DROPS + 1e-9 ? near : ideal;
    if (d != font) {
      out += " " + drop_font(d) + " " + fixed(H, 3) + " Tf";
      font = d;
      used[d] = true;
    }
    const double scale = 100.0 * length * ux / (0.5 * H * static_cast<double>(words[k].size));
    out += " " + fixed(x - px, 3) + " " + fixed(base - py, 3) + " Td " + fixed(scale, 3) + " Tz <" +
           hex_codes(word_run(t, words, k)) + "> Tj";
    px = x;
    py = base;
  }
  return out + " 100 Tz ET\n";
}

}  // namespace

Bytes _pdf_obj(int n, const Bytes& body) { return integer(n) + " 0 obj\n" + body + "\nendobj\n"; }

Bytes _pdf_stream(const Bytes& dict_items, const Bytes& data) {
  return "<< " + dict_items + " /Length " + integer(static_cast<long long>(data.size())) + " >>\nstream\n" + data +
         "\nendstream";
}

Bytes _build_textlayer_page_pdf(const Bytes& jpeg, int w_px, int h_px, double w_pt, double h_pt,
                                const std::vector<PlacedTextLine>& lines, bool gray) {
  if (w_px <= 0 || h_px <= 0)
    throw std::invalid_argument("страница PDF: размер изображения " + integer(w_px) + "×" + integer(h_px) +
                                " пикселей");
  // A page without area (or of no finite size) would make a file that no
  // viewer can show; refuse it instead of writing it.
  if (!(w_pt > 0) || !(h_pt > 0) || !std::isfinite(w_pt) || !std::isfinite(h_pt))
    throw std::invalid_argument("страница PDF: недопустимый размер страницы " + fixed(w_pt, 3) + "×" +
                                fixed(h_pt, 3) + " пт");
  const double sx = w_pt / w_px;
  const double sy = h_pt / h_px;

  // A line too steep to be written along its slant is written as level words
  // whose baselines climb no more than extraction allows, each word's box
  // lowered onto its own place from a baseline that stands `lift` above the
  // bottom of the type at the line's middle. With no lift a box cannot reach
  // up to type that stands above its baseline: the half of the line that
  // climbs above the flatter baseline keeps its boxes on that baseline. On a
  // page whose text climbs (at least a quarter of its lines too steep, a
  // turned page or photograph) the baselines stand half the type's height up,
  // through the middle of the type, and every other line's baseline is
  // raised alike, so that the lines keep their distances. On a page with only
  // a few such lines (a long signature line under a table) the other lines
  // are written as they are, since raising every baseline from its box
  // changes how extraction reads the page's tables and blocks; each steep
  // line stands just as high as its own climbing words need.
  const auto steep =
      std::count_if(lines.begin(), lines.end(), [&](const PlacedTextLine& l) { return climbs(l, sx, sy); });
  double lift = 0.0;
  if (steep > 0 && 4 * steep >= static_cast<long>(lines.size())) {
    std::vector<double> heights;
    for (const auto& l : lines) heights.push_back(std::max((l.y2 - l.y1) * sy, 0.5));
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    lift = heights[heights.size() / 2] / 2.0;
  }
  // Among level lines a steep one stands only as high as its own words need,
  // and never within reach of the line above; the lines are raised top down,
  // so that each knows how far the steep lines above it rose.
  std::vector<double> lifts(lines.size(), 0.0);
  std::vector<size_t> order;
  for (size_t i = 0; i < lines.size(); ++i)
    if (climbs(lines[i], sx, sy) && !layer_text(lines[i].text).empty()) order.push_back(i);
  auto middle_base = [&](size_t i) { return written_base(lines[i], (lines[i].x1 + lines[i].x2) / 2.0, sx, sy); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return middle_base(a) < middle_base(b); });
  for (size_t i : order) {
    if (lift > 0.0) {
      lifts[i] = lift;
      continue;
    }
    const PlacedTextLine& line = lines[i];
    const std::u32string t = layer_text(line.text);
    const double L = std::max((line.x2 - line.x1) * sx, 0.5), H = std::max((line.y2 - line.y1) * sy, 0.5);
    lifts[i] = std::min(least_lift(word_places(line, t, words_of(t), sx), L, H, line.deg * std::numbers::pi / 180.0),
                        room_above(lines, i, sx, sy, lifts));
  }
  std::vector<bool> used_drops(DROPS, false);
  std::string content = "q " + fixed(w_pt, 4) + " 0 0 " + fixed(h_pt, 4) + " 0 0 cm /Im1 Do Q\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    const PlacedTextLine& line = lines[i];
    const std::u32string t = layer_text(line.text);
    if (t.empty()) continue;
    const double n = static_cast<double>(t.size());
    const double len = (line.x2 - line.x1) * sx;
    const double height = (line.y2 - line.y1) * sy;
    const double L = len > 0.5 ? len : 0.5;
    const double H = height > 0.5 ? height : 0.5;
    const double theta = line.deg != 0.0 ? line.deg * std::numbers::pi / 180.0 : 0.0;
    const double ux = std::cos(theta), uy = -std::sin(theta);
    const double vx = std::sin(theta), vy = std::cos(theta);
    const double e0 = line.x1 * sx;
    const double f0 = h_pt - (line.y2 * sy);
    const double kx = (2.0 * L) / n;
    const auto words = words_of(t);
    const bool spans_known = !line.words.empty() && line.words.size() == words.size();
    if (climbs(line, sx, sy)) {
      content += level_words(t, words, word_places(line, t, words, sx), e0, f0, L, H, theta, lifts[i], used_drops);
      continue;
    }
    // Any other line stands along its own slant, its baseline raised by the
    // page's lift (none on most pages) and its box lowered back onto the type
    // by as much.
    const int d = std::clamp(static_cast<int>(std::lround(lift / H * DROPS)), 0, DROPS - 1);
    used_drops[d] = true;
    const double raise = H * d / DROPS;
    const double e = e0 + raise * vx, f = f0 + raise * vy;
    const std::string font_name = drop_font(d);
    if (!spans_known) {
      // One run over the whole box: the glyphs share the line's length.
      content += "BT 3 Tr " + font_name + " 1 Tf " + fixed(kx * ux, 4) + " " + fixed(kx * uy, 4) + " " +
                 fixed(H * vx, 4) + " " + fixed(H * vy, 4) + " " + fixed(e, 3) + " " + fixed(f, 3) + " Tm <" +
                 hex_codes(t) + "> Tj ET\n";
      continue;
    }
    // One run along the baseline whose words each cover their own span: the
    // line's matrix turns the text and sets its height, each word moves to
    // where it starts and is stretched over its length, a blank after it.
    // Extractors read the run as one line, and each word stands where the
    // page shows it.
    content += "BT 3 Tr " + fixed(ux, 5) + " " + fixed(uy, 5) + " " + fixed(vx, 5) + " " + fixed(vy, 5) + " " +
               fixed(e, 3) + " " + fixed(f, 3) + " Tm " + font_name + " " + fixed(H, 3) + " Tf";
    double at = 0.0;
    for (size_t k = 0; k < words.size(); ++k) {
      const double start = line.words[k].start * sx;
      const double length = std::max((line.words[k].end - line.words[k].start) * sx, 0.05);
      const double scale = 100.0 * length / (0.5 * H * static_cast<double>(words[k].size));
      content += " " + fixed(start - at, 3) + " 0 Td " + fixed(scale, 3) + " Tz <" + hex_codes(word_run(t, words, k)) +
                 "> Tj";
      at = start;
    }
    // The horizontal scale outlives the text object: back to normal for the
    // lines after this one.
    content += " 100 Tz ET\n";
  }

  const Bytes& font = _glyphless_font();
  Bytes cid_map;
  cid_map.reserve(65536 * 2);
  for (int i = 0; i < 65536; ++i) cid_map += std::string("\x00\x01", 2);

  // The lowered fonts the page used: each the usual one with its box moved
  // down, three objects after the usual eleven.
  std::string drop_fonts;
  std::vector<int> drops;
  for (int d = 1; d < DROPS; ++d)
    if (used_drops[d]) {
      drop_fonts += " " + drop_font(d) + " " + integer(12 + 3 * static_cast<long long>(drops.size())) + " 0 R";
      drops.push_back(d);
    }
  std::vector<Bytes> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + fixed(w_pt, 3) + " " + fixed(h_pt, 3) +
                    "] /Resources << /XObject << /Im1 4 0 R >> /Font << /F1 5 0 R" + drop_fonts +
                    " >> >> /Contents 9 0 R >>");
  objects.push_back(_pdf_stream("/Type /XObject /Subtype /Image /Width " + integer(w_px) + " /Height " +
                                    integer(h_px) + " /ColorSpace " + (gray ? "/DeviceGray" : "/DeviceRGB") +
                                    " /BitsPerComponent 8 /Filter /DCTDecode",
                                jpeg));
  objects.push_back(
      "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H /DescendantFonts [6 0 R] "
      "/ToUnicode 8 0 R >>");
  objects.push_back(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 500 /CIDToGIDMap 10 0 R >>");
  objects.push_back(
      "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [0 0 500 1000] /ItalicAngle 0 "
      "/Ascent 1000 /Descent -1 /CapHeight 1000 /StemV 80 /FontFile2 11 0 R >>");
  objects.push_back(_pdf_stream("", TO_UNICODE_CMAP));
  objects.push_back(_pdf_stream("/Filter /FlateDecode", deflate(content, 6)));
  objects.push_back(_pdf_stream("/Filter /FlateDecode", deflate(cid_map, 9)));
  objects.push_back(_pdf_stream("/Length1 " + integer(static_cast<long long>(font.size())), font));
  for (size_t i = 0; i < drops.size(); ++i) {
    const long long first = 12 + 3 * static_cast<long long>(i);
    const long long below = 1000LL * drops[i] / DROPS, above = 1000 - below;
    objects.push_back(
        "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H /DescendantFonts [" +
        integer(first + 1) + " 0 R] /ToUnicode 8 0 R >>");
    objects.push_back(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        integer(first + 2) + " 0 R /DW 500 /CIDToGIDMap 10 0 R >>");
    objects.push_back("<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [0 -" + integer(below) +
                      " 500 " + integer(above) + "] /ItalicAngle 0 /Ascent " + integer(above) + " /Descent -" +
                      integer(below) + " /CapHeight " + integer(above) + " /StemV 80 /FontFile2 11 0 R >>");
  }

  Bytes out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += _pdf_obj(static_cast<int>(i + 1), objects[i]);
  }
  const size_t xref = out.size();
  const int size = static_cast<int>(objects.size()) + 1;
  out += "xref\n0 " + integer(size) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) out += padded10(static_cast<long long>(off)) + " 00000 n \n";
  out += "trailer\n<< /Size " + integer(size) + " /Root 1 0 R >>\nstartxref\n" +
         integer(static_cast<long long>(xref)) + "\n%%EOF\n";
  return out;
}

}  // namespace orvanta::textpass
