/*
 * Turns Tesseract's word rows into positioned paragraphs with a font size, an alignment and a
 * heading flag. Words are first gathered by block and paragraph number, then each group is joined
 * into text line by line. Headings are decided last, because the body size is known only once
 * every paragraph has its own size.
 */
#include "tesseract/paragraphs.hpp"

#include <algorithm>
#include <map>

#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/runner.hpp"
#include "tesseract/stats.hpp"

namespace orvanta::pagemind {

namespace {

struct ParaGroup {
  std::map<int, std::vector<std::pair<int, std::string>>> lines;  // line_num -> (left, text)
  std::vector<double> heights;
  int left = 0, right = 0, top = 0, bottom = 0;
};

}  // namespace

std::vector<std::shared_ptr<Paragraph>> paragraphs_from_rows(const std::vector<TsvRow>& rows,
                                                             int page_width, int dpi,
                                                             const std::vector<BoxI>& table_boxes) {
  std::map<std::pair<int, int>, size_t> index;
  std::vector<ParaGroup> groups;
  for (const auto& r : rows) {
    std::string t = text::strip(r.text);
    // A row without a confidence counts as -1 and is dropped like a negative one; a word with
    // confidence 0 stays.
    if (t.empty() || r.conf.value_or(-1.0) < 0) continue;
    const int x = r.left, y = r.top, w = r.width, h = r.height;
    // Dividing by 2.0 keeps the half pixel: left 10 and width 5 give a centre of 12.5.
    if (_point_in_boxes(x + w / 2.0, y + h / 2.0, table_boxes)) continue;
    // The map holds positions in `groups`, not pointers, since the vector may move its elements as
    // it grows. Output order is thus the order in which paragraphs are first met.
    auto [it, fresh] = index.emplace(std::pair{r.block_num, r.par_num}, groups.size());
    if (fresh) {
      ParaGroup g;
      g.left = x, g.right = x + w, g.top = y, g.bottom = y + h;
      groups.push_back(std::move(g));
    }
    auto& g = groups[it->second];
    g.lines[r.line_num].emplace_back(x, std::move(t));
    g.heights.push_back(h);
    g.left = std::min(g.left, x);
    g.right = std::max(g.right, x + w);
    g.top = std::min(g.top, y);
    g.bottom = std::max(g.bottom, y + h);
  }

  std::vector<std::shared_ptr<Paragraph>> out;
  for (auto& g : groups) {
    std::vector<std::string> line_texts;
    for (auto& [num, words] : g.lines) {  // ascending line numbers
      // Words go left to right by their left edge; those with equal edges keep the order of the
      // rows.
      std::stable_sort(words.begin(), words.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<std::string> ws;
      for (const auto& wd : words) ws.push_back(wd.second);
      line_texts.push_back(text::join(ws, " "));
    }
    auto p = std::make_shared<Paragraph>();
    p->text = text::strip(text::join(line_texts, " "));
    // The median keeps one odd box from setting the size: heights 20, 21 and 60 give 21. A group
    // is made only together with its first word, so the list is never empty here.
    p->font_pt = _font_pt_from_px(median_of(g.heights), dpi);
    p->align = _detect_align(g.left, g.right, page_width);
    p->top = g.top;
    p->left = g.left;
    p->right = g.right;
    p->bottom = g.bottom;
    out.push_back(std::move(p));
  }

  if (!out.empty()) {
    // Body size: the most frequent size, the first met among equals.
    std::vector<std::pair<double, int>> counts;
    for (const auto& p : out) {
      auto it = std::find_if(counts.begin(), counts.end(),
                             [&](const auto& c) { return c.first == p->font_pt; });
      if (it == counts.end()) counts.emplace_back(p->font_pt, 1);
      else ++it->second;
    }
    // Each paragraph counts once, whatever its length. Sizes 10, 10, 12 and 14 give body 10 and a
    // threshold of 13, so only the 14 is a heading.
    double body = counts[0].first;
    int best = counts[0].second;
    for (const auto& [size, n] : counts)
      if (n > best) body = size, best = n;
    for (auto& p : out) p->is_heading = p->font_pt >= 1.3 * body;
  }
  return out;
}

std::vector<std::shared_ptr<Paragraph>> _extract_paragraphs(const cv::Mat& image,
                                                            const std::string& lang, int dpi,
                                                            const std::vector<BoxI>& table_boxes) {
  check_tess_lang(lang);
  const auto rows = tesseract_tsv(image, lang, tess_config_args(dpi), STEP_PARAGRAPHS);
  return paragraphs_from_rows(rows, image.cols, dpi, table_boxes);
}

}  // namespace orvanta::pagemind
