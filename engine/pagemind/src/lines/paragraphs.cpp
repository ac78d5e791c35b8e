#include "lines/paragraphs.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "lines/alnum.hpp"
#include "lines/heads.hpp"
#include "lines/stats.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

constexpr size_t HEADING_MAX_LINES = 3;

int trunc_i(double v) { return static_cast<int>(std::trunc(v)); }

ParagraphPtr make_para(std::string text, double font_pt, const BoxF& leaf, double width, double lx0,
                       double ly0, double lx1, int bottom) {
  auto p = std::make_shared<Paragraph>();
  p->text = std::move(text);
  p->font_pt = font_pt;
  p->align = _detect_align(lx0 - leaf[0], lx1 - leaf[0], width);
  p->top = trunc_i(ly0);
  p->left = trunc_i(lx0);
  p->right = trunc_i(lx1);
  p->bottom = bottom;
  return p;
}

// The bottom and the type size of one line box: the size is the box height
// (x 1.0), with the bottom of a box far taller than the block's usual line
// (2.2 x the median) pulled up to 1.25 x that median.
// With `type_h`, a line lower than the block's full line only by its
// letters is sized as a full line. A line whose type is known from its
// letters (`letters_h`) is sized from that instead.
std::pair<int, double> sized_box(double y0, double y1, double med_h, int dpi, double type_h = 0,
                                 double letters_h = 0) {
  int bottom = trunc_i(y1);
  if (med_h != 0 && y1 - y0 > 2.2 * med_h) bottom = trunc_i(y0 + 1.25 * med_h);
  const double font_h = letters_h > 0
                            ? letters_h
                            : detail::levelled_height(std::max(1, bottom - trunc_i(y0)), type_h);
  return {bottom, _font_pt_from_px(font_h, dpi, ONNX_LINE_CALIBRATION)};
}

template <class Line, class Box>
double median_box_height(const std::vector<Line>& lines, Box box_of) {
  std::vector<double> hs;
  for (const auto& l : lines) {
    const auto& b = box_of(l);
    if (b[3] - b[1] > 0) hs.push_back(double(b[3]) - b[1]);
  }
  return detail::median(hs);
}

}  // namespace

std::vector<ParagraphPtr> _lines_to_paragraphs(const std::vector<TextLine>& lines, const BoxF& box,
                                               int dpi) {
  std::vector<TextLine> kept;
  for (const auto& l : lines) {
    if (l.score * 100.0 >= WORD_CONF_FLOOR && !text::strip(l.text).empty()) kept.push_back(l);
  }
  if (kept.empty()) return {};
  std::vector<double> scores;
  for (const auto& l : kept) scores.push_back(l.score);
  if (detail::median(scores) * 100.0 < MIN_BLOCK_CONF) return {};
  size_t letters = 0;
  for (const auto& l : kept) letters += detail::count_alnum_chars(l.text);
  if (letters < 2) return {};
  const double width = std::max(1.0, box[2] - box[0]);
  std::stable_sort(kept.begin(), kept.end(), [](const TextLine& a, const TextLine& b) {
    if (a.box[1] != b.box[1]) return a.box[1] < b.box[1];
    return a.box[0] < b.box[0];
  });
  const double med_h = median_box_height(kept, [](const TextLine& l) { return l.box; });
  std::vector<ParagraphPtr> out;
  for (const auto& l : kept) {
    const auto& b = l.box;
    const auto [bottom, pt] = sized_box(b[1], b[3], med_h, dpi);
    out.push_back(make_para(text::strip(l.text), pt, box, width, b[0], b[1], b[2], bottom));
  }
  return out;
}

std::vector<ParagraphPtr> _page_lines_to_paragraphs(const std::vector<TessLine>& lines,
                                                    const BoxF& box, int dpi) {
  if (lines.empty()) return {};
  std::vector<double> confs;
  for (const auto& l : lines) confs.push_back(l.conf);
  if (detail::median(confs) < MIN_BLOCK_CONF) return {};
  size_t letters = 0;
  for (const auto& l : lines) letters += detail::count_alnum_chars(l.text);
  if (letters < 2) return {};
  const double width = std::max(1.0, box[2] - box[0]);
  std::vector<TessLine> ordered = lines;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TessLine& a, const TessLine& b) { return a.seq < b.seq; });
  // Sized from the line box like a neural line, not from the median word
  // height: a line of Cyrillic words without ascenders has x-height words
  // only, and its size would follow its letters instead of its type. A line
  // read as words is sized by the type its letters show (`type_h`), levelled
  // to the block's common type when it is the same; a line known only by its
  // box, lower than the block's full line only by its letters, takes the full
  // line's size.
  std::vector<TessLine> sized;
  for (const auto& l : ordered)
    if (!text::strip(l.text).empty()) sized.push_back(l);
  const double med_h = median_box_height(sized, [](const TessLine& l) { return l.bbox; });
  std::vector<double> hs, types;
  for (const auto& l : sized) {
    if (l.bbox[3] - l.bbox[1] > 0 && l.bbox[3] - l.bbox[1] <= 2.2 * med_h) hs.push_back(l.bbox[3] - l.bbox[1]);
    types.push_back(l.type_h);
  }
  const double type_h = detail::type_height(hs);
  const double common = detail::common_type(types);
  std::vector<ParagraphPtr> out;
  for (const auto& l : sized) {
    const auto& b = l.bbox;
    const double letters_h = l.type_h > 0 ? detail::levelled_type(l.type_h, common) : 0.0;
    const auto [bottom, pt] = sized_box(b[1], b[3], med_h, dpi, type_h, letters_h);
    out.push_back(make_para(text::strip(l.text), pt, box, width, b[0], b[1], b[2], bottom));
  }
  return out;
}

void _mark_headings(const std::vector<ParagraphPtr>& paragraphs) {
  if (paragraphs.empty()) return;
  std::vector<double> sizes;
  for (const auto& p : paragraphs) sizes.push_back(p->font_pt);
  const double threshold = detail::most_common(sizes) * 1.3;
  std::vector<size_t> cand;
  for (size_t i = 0; i < paragraphs.size(); ++i)
    if (paragraphs[i]->font_pt >= threshold && !detail::mostly_blanks(paragraphs[i]->text)) cand.push_back(i);
  // A title may take three lines; more stacked lines of one large size are
  // an introduction or a passage set in larger type.
  for (size_t i : detail::standing_apart(paragraphs, cand, HEADING_MAX_LINES)) paragraphs[i]->is_heading = true;
}

}  // namespace orvanta::pagemind
