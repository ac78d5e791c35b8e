#include <zlib.h>

#include <charconv>
#include <cmath>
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

  std::string content = "q " + fixed(w_pt, 4) + " 0 0 " + fixed(h_pt, 4) + " 0 0 cm /Im1 Do Q\n";
  for (const auto& line : lines) {
    const std::u32string t = layer_text(line.text);
    if (t.empty()) continue;
    const double n = static_cast<double>(t.size());
    const double len = (line.x2 - line.x1) * sx;
    const double height = (line.y2 - line.y1) * sy;
    const double L = len > 0.5 ? len : 0.5;
    const double H = height > 0.5 ? height : 0.5;
    const double e = line.x1 * sx;
    const double f = h_pt - (line.y2 * sy);
    const double theta = line.deg != 0.0 ? line.deg * std::numbers::pi / 180.0 : 0.0;
    const double ux = std::cos(theta), uy = -std::sin(theta);
    const double vx = std::sin(theta), vy = std::cos(theta);
    const double kx = (2.0 * L) / n;
    const auto words = words_of(t);
    if (line.words.empty() || line.words.size() != words.size()) {
      // One run over the whole box: the glyphs share the line's length.
      content += "BT 3 Tr /F1 1 Tf " + fixed(kx * ux, 4) + " " + fixed(kx * uy, 4) + " " + fixed(H * vx, 4) + " " +
                 fixed(H * vy, 4) + " " + fixed(e, 3) + " " + fixed(f, 3) + " Tm <" + hex_codes(t) + "> Tj ET\n";
      continue;
    }
    // One run along the baseline whose words each cover their own span: the
    // line's matrix turns the text and sets its height, each word moves to
    // where it starts and is stretched over its length, a blank after it.
    // Extractors read the run as one line, and each word stands where the
    // page shows it.
    content += "BT 3 Tr " + fixed(ux, 5) + " " + fixed(uy, 5) + " " + fixed(vx, 5) + " " + fixed(vy, 5) + " " +
               fixed(e, 3) + " " + fixed(f, 3) + " Tm /F1 " + fixed(H, 3) + " Tf";
    double at = 0.0;
    for (size_t k = 0; k < words.size(); ++k) {
      const double start = line.words[k].start * sx;
      const double length = std::max((line.words[k].end - line.words[k].start) * sx, 0.05);
      const double scale = 100.0 * length / (0.5 * H * static_cast<double>(words[k].size));
      std::u32string run = t.substr(words[k].at, words[k].size);
      if (k + 1 < words.size()) run += U' ';
      content += " " + fixed(start - at, 3) + " 0 Td " + fixed(scale, 3) + " Tz <" + hex_codes(run) + "> Tj";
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

  std::vector<Bytes> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + fixed(w_pt, 3) + " " + fixed(h_pt, 3) +
                    "] /Resources << /XObject << /Im1 4 0 R >> /Font << /F1 5 0 R >> >> /Contents 9 0 R >>");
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
