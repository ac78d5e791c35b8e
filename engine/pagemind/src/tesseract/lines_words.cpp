#include "tesseract/lines_words.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "lines/alnum.hpp"
#include "tesseract/runner.hpp"
#include "tesseract/stats.hpp"
#include "tesseract/type_height.hpp"

namespace orvanta::pagemind {

namespace {

struct LineWord {
  int left, top, width, height;
  std::string text;
};

struct LineGroup {
  std::vector<LineWord> words;
  std::vector<double> confs;  // of the words at or above the floor only
};

}  // namespace

TessLinesWords lines_words_from_rows(const std::vector<TsvRow>& rows, bool with_words) {
  TessLinesWords out;
  auto& [lines, words] = out;
  using Key = std::array<int, 3>;
  std::map<Key, size_t> index;  // key -> position in `groups`
  std::vector<LineGroup> groups;
  // A word under the floor inside a line Tesseract is sure of is a misread
  // word of the sentence ("tming" for "timing"): one wrong letter costs less
  // than the whole word lost. A line with no sure word at all is noise or a
  // picture, and goes whole.
  std::set<Key> sure_lines;
  for (const auto& r : rows) {
    if (r.conf.value_or(-1.0) >= WORD_CONF_FLOOR && !text::strip(r.text).empty())
      sure_lines.insert(Key{r.block_num, r.par_num, r.line_num});
  }
  // Tesseract's own row for each line. On a slightly warped page it gives
  // every word of some lines one box taller than the line itself (65 px words
  // on a 57 px line); a line is never taller than its row.
  std::map<Key, std::pair<int, int>> line_rows;  // key -> top, bottom
  for (const auto& r : rows)
    if (r.level == 4 && r.height > 0) line_rows[Key{r.block_num, r.par_num, r.line_num}] = {r.top, r.top + r.height};
  for (const auto& r : rows) {
    std::string t = text::strip(r.text);
    const double conf = r.conf.value_or(-1.0);
    const Key key{r.block_num, r.par_num, r.line_num};
    const bool sure = conf >= WORD_CONF_FLOOR;
    if (t.empty() || conf < 0) continue;
    if (!sure && (!sure_lines.contains(key) || detail::count_alnum_chars(t) == 0)) continue;
    if (with_words)
      words.push_back(TessWord{{r.left, r.top, r.left + r.width, r.top + r.height}, t, conf / 100.0, key});
    auto [it, fresh] = index.emplace(key, groups.size());
    if (fresh) groups.emplace_back();
    auto& g = groups[it->second];
    int top = r.top, height = r.height;
    if (auto row = line_rows.find(key); row != line_rows.end()) {
      const int bottom = std::min(r.top + r.height, row->second.second);
      top = std::max(r.top, row->second.first);
      if (bottom > top) height = bottom - top;
      else top = r.top;
    }
    g.words.push_back(LineWord{r.left, top, r.width, height, std::move(t)});
    // The line's confidence stays that of its sure words, so the unsure ones
    // it carries never push a line under the floors of later steps.
    if (sure) g.confs.push_back(conf);
  }
  int seq = 0;
  for (auto& g : groups) {
    std::stable_sort(g.words.begin(), g.words.end(),
                     [](const LineWord& a, const LineWord& b) { return a.left < b.left; });
    TessLine line;
    line.bbox = {g.words[0].left, g.words[0].top, g.words[0].left + g.words[0].width,
                 g.words[0].top + g.words[0].height};
    std::vector<std::string> texts;
    std::vector<double> heights;
    std::vector<LineWordBox> sized;
    for (const auto& w : g.words) {
      line.bbox[0] = std::min(line.bbox[0], w.left);
      line.bbox[1] = std::min(line.bbox[1], w.top);
      line.bbox[2] = std::max(line.bbox[2], w.left + w.width);
      line.bbox[3] = std::max(line.bbox[3], w.top + w.height);
      texts.push_back(w.text);
      heights.push_back(w.height);
      sized.push_back({w.text, w.top, w.height});
    }
    line.text = text::join(texts, " ");
    line.conf = median_of(g.confs);
    line.h = median_of(std::move(heights));
    line.type_h = line_type_height(sized);
    line.seq = seq++;
    lines.push_back(std::move(line));
  }
  return out;
}

TessLinesWords _tesseract_page_lines_words(const cv::Mat& image, const std::string& lang, int dpi) {
  check_tess_lang(lang);
  return lines_words_from_rows(tesseract_tsv(image, lang, tess_config_args(dpi), STEP_LINES_WORDS));
}

std::vector<TessLine> _tesseract_page_lines(const cv::Mat& image, const std::string& lang, int dpi) {
  check_tess_lang(lang);
  return lines_words_from_rows(tesseract_tsv(image, lang, tess_config_args(dpi), STEP_LINES_WORDS),
                               false)
      .first;
}

}  // namespace orvanta::pagemind
