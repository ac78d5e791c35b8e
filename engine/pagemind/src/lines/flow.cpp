#include "lines/flow.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "lines/column_align.hpp"
#include "lines/row_fragments.hpp"
#include "lines/stats.hpp"
#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

const icu::RegexPattern& list_number_pattern() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError perr;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(R"(^(\d)\s*(\d?)\s*[.,)]\s+)"), perr, status));
    if (U_FAILURE(status)) throw std::runtime_error("list-number pattern does not compile");
    return p;
  }();
  return *pattern;
}

int trunc_i(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

std::string rewrite_list_number(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::unique_ptr<icu::RegexMatcher> m(list_number_pattern().matcher(u, status));
  if (U_FAILURE(status)) return text;
  icu::UnicodeString out = m->replaceFirst(icu::UnicodeString::fromUTF8("$1$2. "), status);
  if (U_FAILURE(status)) return text;
  std::string res;
  out.toUTF8String(res);
  return res;
}

std::vector<ParagraphPtr> _simple_flow_paragraphs(const std::vector<TessLine>& tess_lines,
                                                  int /*page_w*/, int dpi) {
  std::vector<TextLine> tuples;
  for (const auto& l : tess_lines) {
    std::string t = text::strip(l.text);
    if (!t.empty()) tuples.push_back(TextLine{l.bbox, t, l.conf / 100.0});
  }
  std::vector<TextLine> lines;
  for (auto& l : _merge_row_fragments(tuples)) {
    if (!text::strip(l.text).empty()) lines.push_back(l);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const TextLine& a, const TextLine& b) {
    const double ca = (a.box[1] + a.box[3]) / 2.0, cb = (b.box[1] + b.box[3]) / 2.0;
    if (ca != cb) return ca < cb;
    return a.box[0] < b.box[0];
  });
  // The two ends of one row (a date and a signature) read left to right,
  // though on a photo the right one may stand a little higher.
  for (size_t i = 1; i < lines.size(); ++i) {
    const BoxI &a = lines[i - 1].box, &b = lines[i].box;
    const double h = std::max(1, std::min(a[3] - a[1], b[3] - b[1]));
    if (b[2] <= a[0] && std::fabs((a[1] + a[3]) / 2.0 - (b[1] + b[3]) / 2.0) <= 0.5 * h)
      std::swap(lines[i - 1], lines[i]);
  }
  if (lines.empty()) return {};

  // The body's left margin is the left edge that carries most text: in
  // 20-pixel buckets a photo's drifting margin falls into two, and a block of
  // short lines set in (an addressee at the right) would outnumber either.
  std::vector<LineSpan> spans;
  for (const auto& l : lines) spans.push_back({double(l.box[0]), double(l.box[2]), double(l.box[3] - l.box[1])});
  const double body_left = _text_edges(spans).left;
  double content_right = lines.front().box[2];
  for (const auto& l : lines) content_right = std::max<double>(content_right, l.box[2]);
  const double content_w = std::max(content_right - body_left, 1.0);
  const double content_cx = (body_left + content_right) / 2.0;
  std::vector<double> hs;
  for (const auto& l : lines) hs.push_back(std::max(l.box[3] - l.box[1], 1));
  const double med_h = detail::median(hs);
  // Lines lower than a full line only by their letters (no capital, no
  // ascender) are sized as full lines: a size follows the type, not the words.
  std::vector<double> body_hs;
  for (double h : hs)
    if (h <= 1.25 * med_h) body_hs.push_back(h);
  const double type_h = detail::type_height(body_hs);
  // Lines read as words know their type from their letters: the type of a
  // row is that of the Tesseract lines it was made of, levelled to the
  // page's common type when it is the same. A Tesseract line belongs to the
  // smallest row around its centre: an accent read as a line of its own
  // ("7~" over the "a" of "à") lies inside the title's row too, and must not
  // size the title.
  std::vector<std::vector<double>> parts(lines.size());
  for (const auto& t : tess_lines) {
    if (!(t.type_h > 0)) continue;
    const double cx = (t.bbox[0] + t.bbox[2]) / 2.0, cy = (t.bbox[1] + t.bbox[3]) / 2.0;
    std::optional<size_t> own;
    double own_area = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto& b = lines[i].box;
      if (!(b[0] <= cx && cx <= b[2] && b[1] <= cy && cy <= b[3])) continue;
      const double area = double(b[2] - b[0]) * double(b[3] - b[1]);
      if (!own || area < own_area) own = i, own_area = area;
    }
    if (own) parts[*own].push_back(t.type_h);
  }
  std::vector<double> letters_hs;
  for (const auto& p : parts) letters_hs.push_back(detail::median(p));
  const double common = detail::common_type(letters_hs);

  std::vector<ParagraphPtr> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    const double x1 = l.box[0], y1 = l.box[1], x2 = l.box[2], y2 = l.box[3];
    const bool wide = x2 - x1 >= 0.55 * content_w;
    std::string align = "left";
    int indent = 0;
    const std::string set = _detect_align(x1 - body_left, x2 - body_left, content_w);
    // A wide line set in from both edges by the same amount (a long title)
    // is as centred as a short one.
    if ((!wide && std::fabs((x1 + x2) / 2.0 - content_cx) < 0.1 * content_w) || set == "center") {
      align = "center";
    } else if (set == "right") {
      // Set to the right edge from far in (a date, a signature): written
      // there, not indented to the middle of the page.
      align = "right";
    } else if (x1 - body_left > 0.06 * content_w) {
      indent = std::min(trunc_i(x1 - body_left), trunc_i(0.5 * content_w));
    }
    int bottom = trunc_i(y2);
    if (wide && y2 - y1 > 1.25 * med_h) bottom = trunc_i(y1 + 1.25 * med_h);
    auto p = std::make_shared<Paragraph>();
    p->text = rewrite_list_number(l.text);
    const double font_h = letters_hs[i] > 0
                              ? detail::levelled_type(letters_hs[i], common)
                              : detail::levelled_height(std::max(bottom - trunc_i(y1), 1), type_h);
    // A full line's height, as on positioned pages and for neural lines: no
    // calibration (the general one is for x-height-like word heights and
    // made 12-pt text read 16 pt here).
    p->font_pt = _font_pt_from_px(font_h, dpi, ONNX_LINE_CALIBRATION);
    p->align = align;
    p->top = trunc_i(y1);
    p->left = trunc_i(x1);
    p->right = trunc_i(x2);
    p->bottom = bottom;
    p->indent_px = indent;
    out.push_back(p);
  }
  // A line that reaches the right edge from far in is set there only when it
  // stands on its own (a date, a signature). One of a block of lines sharing
  // its left edge (the longest line of an addressee set in at the right) is
  // written with its block, or it alone would jump to the edge.
  for (size_t i = 0; i < out.size(); ++i) {
    Paragraph& p = *out[i];
    if (p.align != "right") continue;
    const double tol = std::max(0.5 * med_h, 10.0);
    const bool in_block = std::any_of(out.begin(), out.end(), [&](const ParagraphPtr& q) {
      if (q.get() == &p || q->align != "left" || q->indent_px <= 0) return false;
      const int gap = std::max(q->top - p.bottom, p.top - q->bottom);
      return gap < med_h && std::fabs(q->left - p.left) <= tol;
    });
    if (!in_block) continue;
    p.align = "left";
    p.indent_px = std::min(trunc_i(p.left - body_left), trunc_i(0.5 * content_w));
  }
  return out;
}

}  // namespace orvanta::pagemind
