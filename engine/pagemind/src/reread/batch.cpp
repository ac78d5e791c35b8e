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

// A word read at least this surely is sure enough to measure the page's
// letters by.
constexpr double REFERENCE_SCORE = 0.9;
constexpr size_t REFERENCE_MIN_LETTERS = 4;
// The widest reference, in heights of its line.
constexpr double REFERENCE_WIDTH_LINES = 12;

// Letters that fall below the line, in either script.
bool descends(char32_t c) { return std::u32string_view(U"рудфцщзgjpqy").find(c) != std::u32string_view::npos; }

// A picture on white paper, enlarged by `scale`: one stack is thresholded as
// a whole, and a photo's grey paper beside a cell made white would read as
// ink or not at all.
cv::Mat on_white(const cv::Mat& picture, double scale) {
  cv::Mat p;
  if (picture.empty()) return p;
  picture.convertTo(p, CV_8U, 255.0 / std::max(1, detail::grey_at_share(picture, PAPER_SHARE)));
  if (scale != 1.0) cv::resize(p, p, cv::Size(), scale, scale, cv::INTER_CUBIC);
  return p;
}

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

cv::Mat _reference_word(const std::vector<TessWord>& words, const cv::Mat& page_grey, const std::string& lang,
                        const std::vector<BoxF>& claimed) {
  const text::Script script = lang == "eng" ? text::Script::latin : text::Script::cyrillic;
  auto in_claimed = [&](const TessWord& w) {
    const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
    return std::any_of(claimed.begin(), claimed.end(),
                       [&](const BoxF& b) { return b[0] <= cx && cx <= b[2] && b[1] <= cy && cy <= b[3]; });
  };
  const TessWord* best = nullptr;
  for (const TessWord& w : words) {
    if (w.score < REFERENCE_SCORE || in_claimed(w)) continue;
    const std::u32string t = text::to_u32(w.text);
    bool capital = false, falls = false, one_script = t.size() >= REFERENCE_MIN_LETTERS;
    for (char32_t c : t) {
      one_script = one_script && text::script_of(c) == script;
      capital = capital || text::is_upper(c);
      falls = falls || descends(c);
    }
    if (!one_script || !capital || !falls) continue;
    if (!best || w.score > best->score ||
        (w.score == best->score && w.box[2] - w.box[0] < best->box[2] - best->box[0]))
      best = &w;
  }
  if (!best) return {};
  // The word with its neighbours on its line, a few words' width in all:
  // more letters measure the line more steadily.
  cv::Rect span(cv::Point(best->box[0], best->box[1]), cv::Point(best->box[2], best->box[3]));
  std::vector<const TessWord*> line;
  for (const TessWord& w : words)
    if (w.key == best->key && !in_claimed(w)) line.push_back(&w);
  std::sort(line.begin(), line.end(), [](const TessWord* a, const TessWord* b) { return a->box[0] < b->box[0]; });
  const auto at = std::find(line.begin(), line.end(), best) - line.begin();
  const int widest = static_cast<int>(REFERENCE_WIDTH_LINES * span.height);
  for (long lo = at - 1, hi = at + 1; lo >= 0 || hi < static_cast<long>(line.size());) {
    bool grown = false;
    for (const long k : {hi, lo}) {
      if (k < 0 || k >= static_cast<long>(line.size())) continue;
      const TessWord& w = *line[static_cast<size_t>(k)];
      const cv::Rect both = span | cv::Rect(cv::Point(w.box[0], w.box[1]), cv::Point(w.box[2], w.box[3]));
      if (both.width > widest) continue;
      span = both;
      grown = true;
      (k == hi ? hi : lo) += k == hi ? 1 : -1;
    }
    if (!grown) break;
  }
  // White above and below for the letters' tops and tails; none beside, so
  // that no rule or neighbour's letter next to the words comes with them.
  const int pad = std::max(2, span.height / 4);
  const cv::Rect box = cv::Rect(span.x, span.y - pad, span.width, span.height + 2 * pad) &
                       cv::Rect(0, 0, page_grey.cols, page_grey.rows);
  return box.empty() ? cv::Mat() : page_grey(box).clone();
}

std::vector<std::optional<std::vector<TessWord>>> read_requests(const std::vector<RereadRequest>& requests,
                                                                const std::string& lang, int dpi,
                                                                const cv::Mat& reference) {
  std::vector<std::optional<std::vector<TessWord>>> out(requests.size());
  if (requests.empty()) return out;
  std::vector<cv::Mat> pictures;
  std::vector<double> scales;
  for (const RereadRequest& r : requests) {
    scales.push_back(std::clamp(r.scale, 1.0, 4.0));
    pictures.push_back(on_white(r.picture, scales.back()));
  }
  const int run_dpi = dpi > 0 ? dpi : 300;
  auto lang_of = [&](size_t i) { return requests[i].lang.empty() ? lang : requests[i].lang; };
  // The stacks: pictures of one language at one scale, and table cells and
  // words whose script is in doubt each apart from other regions. One stack
  // is one text block, whose lines Tesseract measures against each other:
  // pictures at another scale would read as specks beside it, and a line of
  // a few letters or digits takes its letters' height and where its commas
  // fall from the lines beside it ("300,00" reads "300.00" among cells
  // alone). Cells and words in doubt are therefore read beside `reference`,
  // the same words of the page whatever else is asked, and their readings
  // change with no other step's asks.
  enum class Kinds { regions, cells, words };
  struct Group {
    std::string lang;
    double scale;
    Kinds kinds;
    bool operator==(const Group&) const = default;
  };
  auto group_of = [&](size_t i) {
    const RereadKind k = requests[i].kind;
    return Group{lang_of(i), scales[i],
                 k == RereadKind::cell ? Kinds::cells : k == RereadKind::script_word ? Kinds::words : Kinds::regions};
  };
  std::vector<Group> groups;
  for (size_t i = 0; i < requests.size(); ++i)
    if (std::find(groups.begin(), groups.end(), group_of(i)) == groups.end()) groups.push_back(group_of(i));
  // A gap of about the usual line of a stack's pictures: their median
  // height, capped.
  auto gap_of = [&](const Group& g) {
    std::vector<int> heights;
    for (size_t i = 0; i < requests.size(); ++i)
      if (group_of(i) == g && !pictures[i].empty()) heights.push_back(pictures[i].rows);
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(heights.size() / 2), heights.end());
    const int usual = heights.empty() ? MIN_GAP_PX : heights[heights.size() / 2];
    return std::clamp(usual, MIN_GAP_PX, 3 * MIN_GAP_PX);
  };

  // Every stack of one language is a page of one run: the models are loaded
  // once, and each page is laid out, thresholded and read apart from the
  // others.
  std::vector<std::string> langs;
  for (const Group& g : groups)
    if (std::find(langs.begin(), langs.end(), g.lang) == langs.end()) langs.push_back(g.lang);
  for (const std::string& run_lang : langs) {
    struct Page {
      std::vector<size_t> members;
      CropStack stack;
      int gap = MIN_GAP_PX;
      double scale = 1.0;
      bool referenced = false;  // its first band is the reference
    };
    std::vector<Page> pages;
    for (const Group& g : groups) {
      if (g.lang != run_lang) continue;
      const int gap = gap_of(g);
      // As many of the group's pictures as fit a stack's height (one at
      // least), then the next stack.
      // Each stack begins with the reference where it has one (its band
      // reads no request's words).
      const cv::Mat ref = g.kinds == Kinds::regions ? cv::Mat() : on_white(reference, g.scale);
      std::vector<size_t> members;
      std::vector<cv::Mat> stacked;
      int height = 2 * gap;
      auto open = [&] {
        if (ref.empty()) return;
        stacked.push_back(ref);
        height += ref.rows + gap;
      };
      auto close = [&] {
        if (members.empty()) return;
        pages.push_back({std::move(members), stack_crops(stacked, gap, gap, CV_8UC1), gap, g.scale, !ref.empty()});
        members.clear();
        stacked.clear();
        height = 2 * gap;
        open();
      };
      open();
      for (size_t i = 0; i < requests.size(); ++i) {
        if (!(group_of(i) == g)) continue;
        const int h = pictures[i].rows + gap;
        if (!members.empty() && height + h > MAX_STACK_PX) close();
        members.push_back(i);
        stacked.push_back(pictures[i]);
        height += h;
      }
      close();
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
        auto band = band_at(page.stack.bands, w.top + w.height / 2.0);
        if (!band || (page.referenced && *band == 0)) continue;
        const size_t k = page.members[*band - page.referenced];
        const cv::Rect& region = requests[k].region;
        const double scale = page.scale;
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
