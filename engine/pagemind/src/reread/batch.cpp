// All the regions of a page read in as few Tesseract runs as their pictures
// fit: a child per region would cost a start-up and a model load each.
#include <algorithm>
#include <cmath>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "grids/page_image.hpp"
#include "orvanta/layout/text.hpp"
#include "reread/reread.hpp"
#include "tesseract/crop_stack.hpp"
#include "tesseract/cyrillic_reread.hpp"
#include "tesseract/latin_reread.hpp"
#include "tesseract/runner.hpp"

namespace orvanta::pagemind {

namespace {

constexpr std::string_view STEP_REREAD = "Tesseract, повторное чтение частей страницы";

// The tallest picture handed to one run, in pixels: well within what
// Tesseract takes, and a table of ordinary size fits in one.
constexpr int MAX_STACK_PX = 16000;
// The share of a picture's pixels as dark as its paper or darker.
constexpr double PAPER_SHARE = 0.75;
// White round the stack and between two pictures: a line's height at least,
// so that no two pictures are read as one line.
constexpr int MIN_GAP_PX = 24;

bool is_bar(const std::string& text) {
  const std::string t = text::strip(text);
  return !t.empty() && t.find_first_not_of("|") == std::string::npos;
}

// The language codes of a Tesseract language list ("rus+eng").
bool holds_lang(const std::string& lang, std::string_view code) {
  return ("+" + lang + "+").find("+" + std::string(code) + "+") != std::string::npos;
}

}  // namespace

std::string reread_lang(const std::vector<TessWord>& words, const std::string& lang) {
  // As the page's own script tests count: words holding letters, and those
  // holding a Cyrillic one.
  constexpr int MIN_WORDS = std::max(CYRILLIC_PAGE_MIN_WORDS, LATIN_PAGE_MIN_WORDS);
  constexpr double CYRILLIC_SHARE = CYRILLIC_PAGE_MIN_SHARE, LATIN_MAX_CYRILLIC = LATIN_PAGE_MAX_CYRILLIC;
  int lettered = 0, cyrillic = 0;
  for (const TessWord& w : words) {
    bool letter = false, cyr = false;
    for (char32_t c : text::to_u32(w.text)) {
      const text::Script s = text::script_of(c);
      if (s == text::Script::none) continue;
      letter = true;
      cyr = cyr || s == text::Script::cyrillic;
    }
    lettered += letter;
    cyrillic += cyr;
  }
  if (lettered < MIN_WORDS) return lang;
  if (cyrillic >= CYRILLIC_SHARE * lettered && holds_lang(lang, "rus")) return "rus";
  if (cyrillic <= LATIN_MAX_CYRILLIC * lettered && holds_lang(lang, "eng")) return "eng";
  return lang;
}

std::vector<std::optional<std::vector<TessWord>>> read_requests(const std::vector<RereadRequest>& requests,
                                                                const std::string& lang, int dpi) {
  std::vector<std::optional<std::vector<TessWord>>> out(requests.size());
  if (requests.empty()) return out;
  std::vector<cv::Mat> pictures;
  std::vector<double> scales;
  double largest = 1.0;
  for (const RereadRequest& r : requests) largest = std::max(largest, std::clamp(r.scale, 1.0, 4.0));
  for (const RereadRequest& r : requests) {
    // Every picture on white paper: one run thresholds the whole stack at
    // once, and a photo's grey paper beside a cell made white would read as
    // ink or not at all.
    cv::Mat p;
    if (!r.picture.empty())
      r.picture.convertTo(p, CV_8U, 255.0 / std::max(1, detail::grey_at_share(r.picture, PAPER_SHARE)));
    const double scale = largest;
    scales.push_back(scale);
    if (!p.empty() && scale != 1.0) cv::resize(p, p, cv::Size(), scale, scale, cv::INTER_CUBIC);
    pictures.push_back(std::move(p));
  }
  const int run_dpi = dpi > 0 ? dpi : 300;
  // The requests by the language they are read in, one language a run.
  // Words whose script is in doubt, and requests asked for their own
  // stacks, are read in stacks of their own: a crop reads otherwise beside
  // other crops than alone, and so asking for them changes no other
  // region's reading.
  auto lang_of = [&](size_t i) {
    const std::string l = requests[i].lang.empty() ? lang : requests[i].lang;
    if (requests[i].kind == RereadKind::script_word) return l + " word";
    return requests[i].own_stack ? l + " own" : l;
  };
  std::vector<std::string> langs;
  for (size_t i = 0; i < requests.size(); ++i)
    if (std::find(langs.begin(), langs.end(), lang_of(i)) == langs.end()) langs.push_back(lang_of(i));
  std::vector<size_t> order;
  for (const std::string& l : langs)
    for (size_t i = 0; i < requests.size(); ++i)
      if (lang_of(i) == l) order.push_back(i);
  // A gap of about the usual line of the pictures read in one language:
  // their median height, capped.
  auto gap_of = [&](const std::string& l) {
    std::vector<int> heights;
    for (size_t i = 0; i < requests.size(); ++i)
      if (lang_of(i) == l && !pictures[i].empty()) heights.push_back(pictures[i].rows);
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(heights.size() / 2), heights.end());
    const int usual = heights.empty() ? MIN_GAP_PX : heights[heights.size() / 2];
    return std::clamp(usual, MIN_GAP_PX, 3 * MIN_GAP_PX);
  };

  // Every stack of one language is a page of one run: the models are loaded
  // once, and each page is laid out, thresholded and read apart from the
  // others, so a stack reads as it would in a run of its own.
  std::vector<std::string> run_langs;
  for (const std::string& key : langs) {
    const std::string l = key.substr(0, key.find(' '));
    if (std::find(run_langs.begin(), run_langs.end(), l) == run_langs.end()) run_langs.push_back(l);
  }
  for (const std::string& run_lang : run_langs) {
    struct Page {
      std::vector<size_t> members;
      CropStack stack;
      int gap = MIN_GAP_PX;
    };
    std::vector<Page> pages;
    size_t next = 0;
    while (next < order.size()) {
      // The next stack: as many pictures of one language as fit its height
      // (one at least).
      const std::string run_key = lang_of(order[next]);
      if (run_key.substr(0, run_key.find(' ')) != run_lang) {
        ++next;
        continue;
      }
      std::vector<size_t> members;
      std::vector<cv::Mat> stacked;
      const int gap = gap_of(run_key);
      int height = 2 * gap;
      for (; next < order.size(); ++next) {
        const size_t i = order[next];
        if (lang_of(i) != run_key) break;
        const int h = pictures[i].rows + gap;
        if (!members.empty() && height + h > MAX_STACK_PX) break;
        members.push_back(i);
        stacked.push_back(pictures[i]);
        height += h;
      }
      pages.push_back({std::move(members), stack_crops(stacked, gap, gap, CV_8UC1), gap});
    }
    std::vector<cv::Mat> images;
    for (const Page& p : pages) images.push_back(p.stack.image);
    std::vector<std::vector<TsvRow>> rows;
    try {
      rows = tesseract_tsv_pages(images, run_lang,
                                 {"--psm", "6", "--dpi", std::to_string(run_dpi), "-c", "preserve_interword_spaces=1"},
                                 STEP_REREAD);
    } catch (const TesseractError&) {
      continue;  // these requests keep the page's reading
    }
    for (size_t n = 0; n < pages.size(); ++n) {
      const Page& page = pages[n];
      for (const size_t k : page.members) out[k].emplace();
      for (const TsvRow& w : rows[n]) {
        const std::string t = text::strip(w.text);
        if (w.level != 5 || t.empty() || !w.conf || *w.conf < 0 || is_bar(t)) continue;
        const auto band = band_at(page.stack.bands, w.top + w.height / 2.0);
        if (!band) continue;
        const size_t k = page.members[*band];
        const cv::Rect& region = requests[k].region;
        const double scale = scales[k];
        const double x0 = region.x + (w.left - page.gap) / scale,
                     y0 = region.y + (w.top - page.stack.tops[*band]) / scale;
        TessWord word;
        word.box = {static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)),
                    static_cast<int>(std::lround(x0 + w.width / scale)),
                    static_cast<int>(std::lround(y0 + w.height / scale))};
        word.text = t;
        word.score = *w.conf / 100.0;
        word.key = {FRESH_KEY_BASE + static_cast<int>(k), w.block_num * 1000 + w.par_num, w.line_num};
        out[k]->push_back(std::move(word));
      }
    }
  }
  return out;
}

}  // namespace orvanta::pagemind
