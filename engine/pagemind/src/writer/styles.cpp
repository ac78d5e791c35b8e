// Heading and list styles of the paragraphs of one flowing band, and the
// joining of a heading set over several lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/text.hpp"
#include "reflow/line_tests.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

// Runs of two or more spaces or tabs become one space; each line is trimmed.
std::string tidy_spacing(const std::string& t) {
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t nl = t.find('\n', start);
    const std::string line = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string squeezed;
    for (size_t i = 0; i < line.size();) {
      size_t j = i;
      while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
      if (j - i >= 2) {
        squeezed.push_back(' ');
        i = j;
      } else {
        squeezed.push_back(line[i]);
        ++i;
      }
    }
    out += text::strip(squeezed);
    if (nl == std::string::npos) break;
    out.push_back('\n');
    start = nl + 1;
  }
  return out;
}

bool starts_with_heading(const std::string& s) { return s.rfind("Heading", 0) == 0; }

// Two paragraphs of one heading style are the lines of one head only where
// the page sets them so: one size (a title over two lines is read to a point
// apart at most) and no more room between them than the taller line is high.
// A title set lower under the company's name, or in larger type, is a head
// of its own.
constexpr double HEAD_LINES_SIZE_STEP_PT = 1.5;
constexpr double HEAD_LINES_GAP_K = 1.0;

// The marks of a list of dashes, and the long one of them.
constexpr std::u32string_view DASH_MARKS = U"-–—";
constexpr char32_t EM_DASH = U'—';


}  // namespace

void _apply_styles(const std::vector<ParagraphPtr>& paras, double body_pt) {
  if (switch_set("ORVANTA_NOSTYLES") || paras.empty()) return;
  const bool no_list = switch_set("ORVANTA_NOSTYLELIST");
  const bool no_head = switch_set("ORVANTA_NOSTYLEHEAD");
  const bool no_space = switch_set("ORVANTA_NOSTYLESPACE");
  const double B = body_pt;

  if (!no_space)
    for (const auto& p : paras) p->text = tidy_spacing(p->text);

  const size_t n = paras.size();
  if (!no_list) {
    std::vector<std::optional<std::string>> item(n);
    std::vector<bool> dash(n), em_dash(n);
    for (size_t i = 0; i < n; ++i)
      if (auto b = _bullet_split(paras[i]->text)) {
        item[i] = b->second;
        const std::u32string mark = text::to_u32(b->first);
        dash[i] = DASH_MARKS.find(mark) != std::u32string_view::npos;
        em_dash[i] = mark.size() == 1 && mark[0] == EM_DASH;
      }
    // A bullet misread as another glyph is an item of the run it stands in:
    // the list keeps every item, with one kind of bullet.
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t i = 0; i < n; ++i) {
        if (item[i] || !((i > 0 && item[i - 1]) || (i + 1 < n && item[i + 1]))) continue;
        if ((item[i] = _after_misread_bullet(paras[i]->text))) grew = true;
      }
    }
    // A run is written with the mark most of its items show: a list of
    // dashes stays a list of dashes, long ones where most of them are long.
    for (size_t i = 0; i < n;) {
      size_t j = i;
      while (j < n && item[j]) ++j;
      if (j - i >= 2) {
        size_t dashes = 0, long_dashes = 0;
        for (size_t k = i; k < j; ++k) dashes += dash[k] ? 1 : 0, long_dashes += em_dash[k] ? 1 : 0;
        const char* style = 2 * dashes <= j - i ? "List Bullet" : 2 * long_dashes > dashes ? "List Em Dash" : "List Dash";
        for (size_t k = i; k < j; ++k) {
          paras[k]->text = *item[k];
          paras[k]->style = style;
        }
      }
      i = j == i ? i + 1 : j;
    }
  }
  if (no_head) return;

  for (size_t i = 0; i < n; ++i) {
    Paragraph& p = *paras[i];
    if (!p.style.empty()) continue;
    const std::string t = text::strip(p.text);
    const std::string P = i > 0 ? paras[i - 1]->text : std::string();
    const std::string N = i + 1 < n ? paras[i + 1]->text : std::string();
    std::optional<int> L = _outline_level(t);
    if (L && (_is_continuation(P, t) || _next_continues(N))) L.reset();
    if (!L) {
      const double S = p.font_pt;
      if (_is_caps_heading(t)) {
        L = S >= detail::HEAD_H1_K * B ? 1 : 2;
      } else if (_looks_like_heading_text(t) && !_is_continuation(P, t) && !_next_continues(N)) {
        const double R = S / std::max(B, 1.0);
        if (R >= detail::HEAD_H1_K)
          L = 1;
        else if (R >= detail::HEAD_BIG_K)
          L = 2;
      }
    }
    if (L) {
      p.style = "Heading " + std::to_string(*L);
      p.is_heading = true;
    }
  }
}

std::vector<Element> _merge_heading_runs(const std::vector<Element>& els) {
  std::vector<Element> out;
  auto height = [](const Paragraph& p) { return std::max(0, p.bottom - p.top); };
  // The band's text edges, from all its lines: a head's line ended by
  // choice where the next line's first word would have fitted in the room
  // they leave it.
  int text_left = std::numeric_limits<int>::max(), text_right = std::numeric_limits<int>::min();
  for (const auto& e : els)
    if (auto p = element_as<Paragraph>(e); p && p->right > p->left) {
      text_left = std::min(text_left, p->left);
      text_right = std::max(text_right, p->right);
    }
  int last_h = 0;  // the height of the last line joined to the head being built
  const Paragraph* last_line = nullptr;  // that line itself, as read
  auto ended_by_choice = [&](const Paragraph& upper, const Paragraph& lower) {
    // Only a centred line tells its width here: merged lines end at the
    // text's right edge, but a centred line stands as far in from it as
    // from the left.
    if (text_right <= text_left || upper.align != "center" || lower.align != "center") return false;
    const int right = std::min(upper.right, text_left + text_right - upper.left);
    const size_t chars = text::length(text::strip(upper.text));
    const std::vector<std::string> words = text::split_ws(lower.text);
    if (right <= upper.left || chars == 0 || words.empty()) return false;
    // No letter is wider than its line is high.
    const double advance = std::min(double(right - upper.left) / double(chars), double(std::max(height(upper), 1)));
    const double room = double(text_right - text_left) - (right - upper.left);
    return advance * double(text::length(words.front()) + 1) <= room;
  };
  for (const auto& e : els) {
    auto ep = element_as<Paragraph>(e);
    const std::string T = ep ? ep->style : std::string();
    if (!out.empty() && ep && ep->kind == "paragraph" && starts_with_heading(T)) {
      auto kp = element_as<Paragraph>(out.back());
      if (kp && kp->kind == "paragraph" && kp->style == T &&
          std::fabs(kp->font_pt - ep->font_pt) < HEAD_LINES_SIZE_STEP_PT &&
          ep->top - kp->bottom <= HEAD_LINES_GAP_K * std::max(last_h, height(*ep))) {
        // The first text without its trailing (Unicode) white space.
        const std::u32string h = text::to_u32(kp->text);
        size_t endp = h.size();
        while (endp > 0 && text::is_space(h[endp - 1])) --endp;
        // A line the page broke by choice keeps its break: joined up, a
        // centred company name over two lines wrapped at another word.
        const bool keep_break = last_line && ended_by_choice(*last_line, *ep);
        kp->text = text::to_utf8(h.substr(0, endp)) + (keep_break ? "\n" : " ") + text::strip(ep->text);
        kp->bottom = ep->bottom;
        last_h = height(*ep);
        last_line = ep.get();
        continue;
      }
    }
    out.push_back(e);
    if (ep) last_h = height(*ep);
    last_line = ep ? ep.get() : nullptr;
  }
  return out;
}

}  // namespace orvanta::pagemind
