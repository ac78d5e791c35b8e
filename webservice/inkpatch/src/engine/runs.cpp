// Style runs of an edit's new text: normalising, cutting, lines, tokens,
// words, and the words a point edit leaves as scanned.
#include <cmath>
#include <limits>

#include "engine.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::inkpatch {

// Turns the JSON payload of a text edit into a list of style runs and cuts that list into heads,
// tails, lines, tokens and words. _runs_of builds the list, and the cutting functions return
// copies that keep each piece's style. Positions count code points in the runs' joined text, so an
// offset found by one function can be used by another. _kept_prefix and _kept_suffix compare the
// new words with the scanned ones to find which words at either end are unchanged in both text and
// style.
bool is_ws(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::u32string strip_ws(const std::u32string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_ws(s[b])) ++b;
  while (e > b && is_ws(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A null pointer counts as false, so callers can pass the result of field straight in. NaN
// compares unequal to 0.0 and so counts as true.
bool truthy(const Json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_integer()) return v->get<long long>() != 0;
  if (v->is_number_unsigned()) return v->get<unsigned long long>() != 0;
  if (v->is_number_float()) return v->get<double>() != 0.0;
  if (v->is_string() || v->is_array() || v->is_object()) return !v->empty();
  return true;
}

// Booleans read as 1 or 0 and strings are parsed after stripping; null, arrays and objects give
// nullopt. The limit is inclusive: 1e6 passes, 1000001 does not.
std::optional<double> as_number(const Json& v) {
  double d;
  if (v.is_boolean()) d = v.get<bool>() ? 1.0 : 0.0;
  else if (v.is_number()) d = v.get<double>();
  else if (v.is_string()) {
    const auto r = parse_real(orvanta::text::strip(v.get<std::string>()));
    if (!r) return std::nullopt;
    d = *r;
  } else {
    return std::nullopt;
  }
  // Untrusted edits: NaN, infinities and values no page could use are unreadable.
  if (!std::isfinite(d) || std::abs(d) > 1e6) return std::nullopt;
  return d;
}

namespace {
// The text form of a payload value that is not text.
std::string py_str(const Json& v) {
  // Null and booleans are spelled None, True and False, not as JSON spells them, and a string is
  // returned without the quotes dump would add.
  if (v.is_null()) return "None";
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}
}  // namespace

// Null, false and zero become empty text here, so "None" and "False" never come out. _runs_of
// calls py_str directly, so there a null "t" does print as "None".
std::string text_form(const Json* v) {
  if (!truthy(v)) return "";
  return py_str(*v);
}

namespace {
// The cut is made after conversion to code points, so it cannot split a multi-byte character.
// _runs_of applies it to each run, not to their total.
std::u32string cut_text(const std::string& s) {
  std::u32string u = orvanta::text::to_u32(s);
  if (u.size() > static_cast<size_t>(MAX_TEXT_LEN)) u.resize(MAX_TEXT_LEN);
  return u;
}
// The pointer refers into e and is good only while e lives unchanged. A missing key gives nullptr,
// while a key holding null gives a pointer to that null; _runs_of relies on the difference.
const Json* field(const Json& e, const char* key) {
  if (!e.is_object()) return nullptr;
  auto it = e.find(key);
  return it == e.end() ? nullptr : &*it;
}
}  // namespace

// Accepts exactly six hex digits after any number of leading '#' signs, so a three-digit colour is
// refused. " #1A2b3C" gives 26, 43, 60.
std::optional<Rgb> _parse_color(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  std::string s = orvanta::text::strip(value->get<std::string>());
  size_t b = 0;
  while (b < s.size() && s[b] == '#') ++b;
  s = s.substr(b);
  if (s.size() != 6) return std::nullopt;
  Rgb out{};
  for (int k = 0; k < 3; ++k) {
    int v = 0;
    for (int j = 0; j < 2; ++j) {
      const char ch = s[size_t(2 * k + j)];
      int d;
      if (ch >= '0' && ch <= '9') d = ch - '0';
      else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
      else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
      else return std::nullopt;
      // For "1A", v goes from 0 to 1, then to 1 * 16 + 10 = 26.
      v = v * 16 + d;
    }
    out[size_t(k)] = v;
  }
  return out;
}

// The style arguments are defaults for whatever a listed run leaves out, except size_k, which
// applies only to the fallback run; a listed run without "k" gets 1.0. The result always holds at
// least one run.
Runs _runs_of(const Json& e, const std::u32string& text, bool bold, bool italic, const std::string& family,
              double size_k, const Rgb& color) {
  Runs out;
  const Json* runs = field(e, "runs");
  if (runs && runs->is_array()) {
    for (const Json& el : *runs) {
      if (!el.is_object()) continue;
      StyleRun r;
      const Json* tv = field(el, "t");
      r.t = cut_text(!tv ? std::string() : tv->is_string() ? tv->get<std::string>() : py_str(*tv));
      if (r.t.empty()) continue;
      double k = 1.0;
      if (truthy(field(el, "k"))) {
        const Json& kv = *field(el, "k");
        // NaN is caught before as_number, which would reject it and so give 1.0 instead of the 3.0
        // the clamp below yields. Other values: 0.1 becomes 0.4, "5" becomes 3.0, and 2e6 is
        // rejected by as_number and becomes 1.0.
        if (kv.is_number_float() && std::isnan(kv.get<double>())) k = std::numeric_limits<double>::quiet_NaN();
        else k = as_number(kv).value_or(1.0);
      }
      r.k = k < 3.0 ? std::max(k, 0.4) : 3.0;  // NaN fails `k < 3.0` and becomes 3.0
      // Only a missing key takes the default: a "b" of null or false turns bold off even where the
      // default is bold.
      r.b = field(el, "b") ? truthy(field(el, "b")) : bold;
      r.i = field(el, "i") ? truthy(field(el, "i")) : italic;
      const Json* f = field(el, "f");
      r.f = f && f->is_string() && is_family(f->get<std::string>()) ? f->get<std::string>() : family;
      r.c = _parse_color(field(el, "c")).value_or(color);
      out.push_back(std::move(r));
    }
  }
  // Reached when "runs" is missing, is not an array, or holds no object with text; the whole text
  // then becomes one run in the default style.
  if (out.empty()) {
    StyleRun r;
    r.t = text;
    r.b = bold, r.i = italic, r.f = family, r.k = size_k, r.c = color;
    out.push_back(std::move(r));
  }
  return out;
}

std::u32string flat_text(const Runs& runs) {
  std::u32string s;
  for (const auto& r : runs) s += r.t;
  return s;
}

// Drops the first skip code points, counted across runs. For "abc", "de" and skip 4, the first run
// ends at 3 and is dropped; the second starts at 3, so from is 1 and "e" remains. A skip of zero
// or less keeps all the text.
Runs _runs_tail(const Runs& runs, long long skip) {
  Runs out;
  long long pos = 0;
  for (const auto& r : runs) {
    const long long end = pos + static_cast<long long>(r.t.size());
    if (end > skip) {
      const size_t from = static_cast<size_t>(std::max(0LL, skip - pos));
      std::u32string piece = r.t.substr(from);
      if (!piece.empty()) {
        StyleRun c = r;
        c.t = piece;
        out.push_back(std::move(c));
      }
    }
    pos = end;
  }
  return out;
}

// Keeps the first keep code points, then trims trailing whitespace, even across runs. For "ab ", "
// c" and keep 5 the pieces are "ab " and two spaces; the second is popped and the first becomes
// "ab". A keep of zero or less gives no runs.
Runs _runs_head(const Runs& runs, long long keep) {
  Runs out;
  long long pos = 0;
  for (const auto& r : runs) {
    if (pos >= keep) break;
    std::u32string piece = r.t.substr(0, static_cast<size_t>(keep - pos));
    pos += static_cast<long long>(r.t.size());
    if (!piece.empty()) {
      StyleRun c = r;
      c.t = piece;
      out.push_back(std::move(c));
    }
  }
  while (!out.empty()) {
    std::u32string& t = out.back().t;
    size_t e = t.size();
    while (e > 0 && is_ws(t[e - 1])) --e;
    if (e > 0) {
      t.resize(e);
      break;
    }
    out.pop_back();
  }
  return out;
}

// Newlines are dropped and n of them give n + 1 lines, blank ones as empty Runs. "a\nb", "c\n"
// gives three lines: "a"; "b" and "c"; and an empty one.
std::vector<Runs> _split_runs_lines(const Runs& runs) {
  std::vector<Runs> lines;
  Runs cur;
  for (const auto& r : runs) {
    size_t start = 0;
    bool first = true;
    while (true) {
      const size_t nl = r.t.find(U'\n', start);
      const std::u32string part = r.t.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
      // A run's first piece continues the line the previous run left open; only later pieces
      // follow a newline and close it.
      if (!first) {
        lines.push_back(std::move(cur));
        // A moved-from vector has unspecified contents, so it is cleared before reuse.
        cur.clear();
      }
      first = false;
      if (!part.empty()) {
        StyleRun c = r;
        c.t = part;
        cur.push_back(std::move(c));
      }
      if (nl == std::u32string::npos) break;
      start = nl + 1;
    }
  }
  lines.push_back(std::move(cur));
  return lines;
}

// Tokens alternate between whitespace and other text but never cross a run, so a word styled in
// two halves gives two tokens with no space token between. Joined, the tokens give the line back.
std::vector<RunToken> _split_tokens(const Runs& line) {
  std::vector<RunToken> out;
  for (const auto& r : line) {
    size_t i = 0;
    while (i < r.t.size()) {
      const bool sp = is_ws(r.t[i]);
      size_t j = i;
      while (j < r.t.size() && is_ws(r.t[j]) == sp) ++j;
      StyleRun c = r;
      c.t = r.t.substr(i, j - i);
      out.push_back({std::move(c), sp});
      i = j;
    }
  }
  return out;
}

// Splits at U+0020 only, so a tab or newline stays inside its word. Each word holds one run
// pointer per character, pointing into the caller's runs, which must outlive the words and not be
// changed meanwhile.
std::vector<FlatWord> _split_words(const Runs& runs) {
  std::u32string flat;
  std::vector<const StyleRun*> owner;
  for (const auto& r : runs)
    for (char32_t ch : r.t) flat.push_back(ch), owner.push_back(&r);
  std::vector<FlatWord> out;
  size_t pos = 0;
  while (true) {
    const size_t sp = flat.find(U' ', pos);
    const size_t end = sp == std::u32string::npos ? flat.size() : sp;
    if (end > pos) {
      FlatWord w;
      w.t = flat.substr(pos, end - pos);
      w.at = pos;
      w.runs.assign(owner.begin() + static_cast<long>(pos), owner.begin() + static_cast<long>(end));
      out.push_back(std::move(w));
    }
    if (sp == std::u32string::npos) break;
    pos = sp + 1;
  }
  return out;
}

// Splits at any whitespace, unlike _split_words. A new word with a tab or newline inside therefore
// never equals an old one and counts as changed.
std::vector<std::u32string> old_words(const std::u32string& orig) {
  std::vector<std::u32string> out;
  size_t i = 0;
  while (i < orig.size()) {
    while (i < orig.size() && is_ws(orig[i])) ++i;
    size_t j = i;
    while (j < orig.size() && !is_ws(orig[j])) ++j;
    if (j > i) out.push_back(orig.substr(i, j - i));
    i = j;
  }
  return out;
}

namespace {
bool untouched(const FlatWord& w, const std::u32string& old, bool auto_bold, const std::string& family,
               const Rgb& ink) {
  // Every character's run must carry the expected style, so one restyled letter makes the whole
  // word changed.
  if (w.t != old) return false;
  for (const StyleRun* r : w.runs) {
    if (r->b != auto_bold || r->i || r->f != family || !(std::abs(r->k - 1.0) < 0.01) || r->c != ink)
      return false;
  }
  return true;
}
}  // namespace

// Returns how many leading words are unchanged and the offset where the rest begins. "Total due
// 40" edited to "Total due 45" gives 2 and 10, the position of "45".
std::pair<int, size_t> _kept_prefix(const std::u32string& orig, const Runs& runs, bool auto_bold,
                                    const std::string& family, const Rgb& ink) {
  const auto ow = old_words(orig);
  const auto nw = _split_words(runs);
  if (ow.empty() || nw.empty()) return {0, 0};
  size_t n = 0;
  while (n < ow.size() && n < nw.size() && untouched(nw[n], ow[n], auto_bold, family, ink)) ++n;
  if (n == 0) return {0, 0};
  if (n < nw.size()) return {static_cast<int>(n), nw[n].at};
  // Every new word was kept, so the offset is the end of the text, past any trailing spaces.
  return {static_cast<int>(n), flat_text(runs).size()};
}

// Counts unchanged words from the end and returns the offset of the first of them; a newline in
// the new text rules out any suffix.
std::pair<int, std::optional<size_t>> _kept_suffix(const std::u32string& orig, const Runs& runs,
                                                   long long keep_n, bool auto_bold,
                                                   const std::string& family, const Rgb& ink) {
  const auto ow = old_words(orig);
  const auto nw = _split_words(runs);
  if (ow.empty() || nw.empty() || flat_text(runs).find(U'\n') != std::u32string::npos) return {0, std::nullopt};
  // The keep_n words already claimed at the front are left out, so no word counts twice. With "a
  // b" edited to "a b b" and keep_n 2, the limit is 2 - 2 = 0; otherwise the last "b" would match
  // an old word already kept.
  const long long limit =
      static_cast<long long>(std::min(ow.size(), nw.size())) - std::max(0LL, keep_n);
  long long n = 0;
  while (n < limit && untouched(nw[nw.size() - 1 - size_t(n)], ow[ow.size() - 1 - size_t(n)], auto_bold, family, ink))
    ++n;
  if (n == 0) return {0, std::nullopt};
  return {static_cast<int>(n), nw[nw.size() - size_t(n)].at};
}

}  // namespace orvanta::inkpatch
