// Text, numbers and attribute values as they go into the XML parts.
#include <algorithm>
#include <charconv>
#include <cstdint>

#include <unicode/utf8.h>

#include "odt_doc.hpp"

namespace orvanta::odt {

namespace {

// What falls outside these ranges is the other control characters below 0x20, the surrogates
// 0xD800 to 0xDFFF, and 0xFFFE and 0xFFFF.
bool xml_char_ok(char32_t c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c >= 0x20 && c <= 0xD7FF) return true;
  if (c >= 0xE000 && c <= 0xFFFD) return true;
  return c >= 0x10000 && c <= 0x10FFFF;
}

}  // namespace

// Walks the text by code point and copies the original bytes of each one kept, so nothing is
// re-encoded.
std::string _xml_clean(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);  // a malformed sequence gives c < 0 and is skipped
    if (c >= 0 && xml_char_ok(static_cast<char32_t>(c))) out.append(text, start, i - start);
  }
  return out;
}

// std::to_chars ignores the locale, so the separator is a point even where the system writes a
// comma. 2.5 becomes "2.5000" and then "2.5"; 21 becomes "21.0000" and then "21".
std::string _num(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
  std::string s(buf, res.ptr);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    // Zeros stop being removed at the point, so 100 keeps its own.
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s.empty()) s = "0";
  return s;
}

std::string _esc_text(const std::string& raw) {
  const std::string text = _xml_clean(raw);
  std::string out;
  out.reserve(text.size() + 16);
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '\n') {
      out += "<text:line-break/>";
      ++i;
    } else if (c == ' ') {
      // OpenDocument readers collapse a run of blanks into one. The first is written as it is and
      // the rest as a count: three blanks give one blank and a text:s element with count 2.
      size_t j = i;
      while (j < n && text[j] == ' ') ++j;
      const size_t run = j - i;
      out += ' ';
      if (run >= 2) out += "<text:s text:c=\"" + std::to_string(run - 1) + "\"/>";
      i = j;
    } else if (c == '\t') {
      out += "<text:tab/>";
      ++i;
    } else if (c == '&') {
      out += "&amp;";
      ++i;
    } else if (c == '<') {
      out += "&lt;";
      ++i;
    } else if (c == '>') {
      out += "&gt;";
      ++i;
    } else {
      // Bytes of multi-byte UTF-8 characters pass through here unchanged, since they never equal
      // the ASCII characters tested above.
      out += c;
      ++i;
    }
  }
  return out;
}

// The result includes its quotes, so callers add none. Double quotes are the default; single ones
// are used when the value holds double quotes only. With both kinds inside, double quotes enclose
// it and the inner ones are escaped.
std::string _quote_attr(const std::string& raw) {
  const std::string value = _xml_clean(raw);
  const bool has_dq = value.find('"') != std::string::npos;
  const bool has_sq = value.find('\'') != std::string::npos;
  const char q = (has_dq && !has_sq) ? '\'' : '"';
  std::string out(1, q);
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // An XML parser turns a raw line break or tab in an attribute into a blank; a character
      // reference keeps it.
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      case '"': out += (q == '"') ? "&quot;" : "\""; break;
      default: out += c;
    }
  }
  out += q;
  return out;
}

// A resolution below 1, zero included, counts as 1, which avoids a division by zero. 300 px at 300
// dpi give 2.54 cm.
double _cm_from_px(double px, double dpi) { return px / std::max(1.0, dpi) * 2.54; }

// Only blanks are encoded: "List Em Dash" becomes "List_20_Em_20_Dash", the value of LIST_EM_DASH.
std::string _odf_style_name(const std::string& word_style) {
  std::string out;
  for (char c : word_style) {
    if (c == ' ')
      out += "_20_";
    else
      out += c;
  }
  return out;
}

namespace detail {

// Given the empty result, _para_props writes no alignment and the parent style's applies.
std::string ALIGN(const std::string& align) {
  if (align == "left") return "start";
  if (align == "center") return "center";
  if (align == "right") return "end";
  if (align == "justify") return "justify";
  return "";
}

// Fragments use these prefixes without declaring them, so a new prefix in any writer has to be
// added here.
const char* const NS =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\"";

// All four arguments form the key, so styles are shared only when everything matches. Names count
// up from the pool's size, P1, P2 and so on, and stay unique because entries are never removed.
// `props_xml` and `extra_attrs` go in as finished markup.
std::string StylePool::get(const std::string& family, const std::string& props_xml, const std::string& parent,
                           const std::string& extra_attrs) {
  auto key = std::make_tuple(family, props_xml, parent, extra_attrs);
  if (auto it = by_key_.find(key); it != by_key_.end()) return it->second;
  std::string name = prefix_ + std::to_string(order_.size() + 1);
  std::string el = "<style:style style:name=" + _quote_attr(name) + " style:family=\"" + family + "\"";
  if (!parent.empty()) el += " style:parent-style-name=" + _quote_attr(parent);
  if (!extra_attrs.empty()) el += " " + extra_attrs;
  el += ">" + props_xml + "</style:style>";
  // The key is not needed again and is moved; the name still is, so it is copied.
  by_key_.emplace(std::move(key), name);
  order_.emplace_back(name, std::move(el));
  return name;
}

std::string StylePool::xml() const {
  std::string out;
  for (const auto& [name, el] : order_) out += el;
  return out;
}

// The reference points into the pool and may dangle after the next get() that adds a style, so use
// or copy it at once.
const std::string& StylePool::element(const std::string& name) const {
  static const std::string none;
  for (const auto& [n, el] : order_)
    if (n == name) return el;
  return none;
}

}  // namespace detail

}  // namespace orvanta::odt
