// Measures of a recognised page against its expected text and against the
// page's own Tesseract pass, shared by the scan-page tests and the quality
// benchmark.
#pragma once

#include <algorithm>
#include <utility>
#include <array>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/testing/edit_distance.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/records.hpp"
#include "orvanta/layout/text.hpp"
#include "pipeline/page_state.hpp"
#include "scan_corpus.hpp"
#include "tables/tesseract_ocr.hpp"
#include "tesseract/orientation.hpp"

namespace orvanta::pagemind::testing {

using orvanta::testing::edit_distance;
using orvanta::testing::norm;


inline double cer(const std::string& ref, const std::string& hyp) {
  const auto a = norm(ref), b = norm(hyp);
  return a.empty() ? (b.empty() ? 0.0 : 1.0) : double(edit_distance(a, b)) / double(a.size());
}

// Word tokens: lower case, split at blanks and underscores, punctuation
// trimmed at both ends; tokens without a letter or digit dropped.
inline std::vector<std::string> tokens(const std::string& s) {
  std::vector<std::string> out;
  std::u32string cur;
  auto flush = [&] {
    size_t b = 0, e = cur.size();
    while (b < e && !text::is_alnum(cur[b])) ++b;
    while (e > b && !text::is_alnum(cur[e - 1])) --e;
    if (e > b) out.push_back(text::lower(text::to_utf8(cur.substr(b, e - b))));
    cur.clear();
  };
  for (char32_t c : text::to_u32(s)) {
    if (text::is_space(c) || c == U'_') flush();
    else cur.push_back(c);
  }
  flush();
  return out;
}


struct ResultLine {
  std::string text;
  ParagraphPtr para;  // null for table cells
};

inline std::vector<ResultLine> result_lines(const LayoutPage& p) {
  std::vector<ResultLine> out;
  auto split = [&](const std::string& t, ParagraphPtr q) {
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);)
      if (!text::strip(l).empty()) out.push_back({l, q});
  };
  for (const auto& e : p.elements) {
    if (auto q = element_as<Paragraph>(e)) split(q->text, q);
    else if (auto t = element_as<Table>(e))
      for (const auto& row : t->rows)
        for (const auto& c : row) split(c, nullptr);
  }
  return out;
}

// The page's lines as printed: two one-line paragraphs standing level, the
// second right of the first (a place and a date, a date and a signature at
// the two ends of a row), are one printed line; the writers put them on one
// line, parted by a tab.
inline std::vector<std::string> printed_lines(const LayoutPage& p) {
  std::vector<std::string> out;
  const auto lines = result_lines(p);
  const ResultLine* last = nullptr;
  for (const auto& r : lines) {
    const bool level = last && last->para && r.para && last->para->text.find('\n') == std::string::npos &&
                       r.para->text.find('\n') == std::string::npos && r.para->left > last->para->right &&
                       std::min(r.para->bottom, last->para->bottom) - std::max(r.para->top, last->para->top) >=
                           std::min(r.para->bottom - r.para->top, last->para->bottom - last->para->top) / 2;
    if (level) out.back() += " " + r.text;
    else out.push_back(r.text);
    last = &r;
  }
  return out;
}

inline std::string result_text(const LayoutPage& p) {
  std::string t = layout_to_preview_text({p});
  t = t.substr(t.find('\n') + 1);  // the page header
  t = std::regex_replace(t, std::regex(" \\| "), " ");
  t = std::regex_replace(t, std::regex("\\[Рисунок\\]\n"), "");
  return t;
}

inline std::vector<std::string> text_lines(const std::string& t) {
  std::vector<std::string> out;
  std::istringstream in(t);
  for (std::string l; std::getline(in, l);)
    if (!text::strip(l).empty()) out.push_back(l);
  return out;
}

// The closest of the lines `hyp` (normalised) to the expected line `a`
// (normalised): its edit distance (the whole line's length when none is
// closer) and its index, -1 when none.
inline std::pair<size_t, int> closest_line(const std::u32string& a, const std::vector<std::u32string>& hyp) {
  size_t best = a.size();
  int at = -1;
  for (size_t i = 0; i < hyp.size(); ++i) {
    const auto& b = hyp[i];
    if (b.size() > a.size() + best || a.size() > b.size() + best) continue;
    const size_t d = edit_distance(a, b);
    if (d < best || (at < 0 && d == best)) best = d, at = static_cast<int>(i);
  }
  return {best, at};
}

inline std::vector<std::u32string> normalised(const std::vector<std::string>& lines) {
  std::vector<std::u32string> out;
  for (const auto& s : lines) out.push_back(norm(s));
  return out;
}

// The expected lines grouped by the cell they are printed in: a cell's or a
// form's text wrapped over several print lines (each next line straight
// below the last, no row gap, over the same columns) is one group; every
// other line is a group of its own.
inline std::vector<std::vector<size_t>> cell_line_groups(const std::vector<CorpusLine>& truth) {
  std::vector<std::vector<size_t>> groups;
  std::vector<int> group_of(truth.size(), -1);
  for (size_t i = 0; i < truth.size(); ++i) {
    const auto& b = truth[i];
    if (b.kind == "cell" || b.kind == "form")
      for (size_t j = i; j-- > 0;) {
        const auto& a = truth[j];
        if (a.kind != b.kind || group_of[j] < 0) continue;
        const int h = a.box[3] - a.box[1], gap = b.box[1] - a.box[3];
        const int overlap = std::min(a.box[2], b.box[2]) - std::max(a.box[0], b.box[0]);
        const int narrower = std::min(a.box[2] - a.box[0], b.box[2] - b.box[0]);
        if (gap < -h / 4 || gap > h / 5 || 2 * overlap < narrower) continue;
        // The last line of its group only: a cell wraps downwards.
        if (groups[static_cast<size_t>(group_of[j])].back() != j) continue;
        group_of[i] = group_of[j];
        break;
      }
    if (group_of[i] < 0) {
      group_of[i] = static_cast<int>(groups.size());
      groups.emplace_back();
    }
    groups[static_cast<size_t>(group_of[i])].push_back(i);
  }
  return groups;
}

// Errors of one group of expected lines against the lines `hyp`: the lines
// each against its closest line, or the whole group against its closest line
// where that is fewer. A reading that keeps a wrapped cell whole and one that
// gives its print lines one by one are weighed alike.
inline size_t group_errors(const std::vector<CorpusLine>& truth, const std::vector<size_t>& group,
                           const std::vector<std::u32string>& hyp) {
  size_t apart = 0;
  std::string whole;
  for (size_t i : group) {
    apart += closest_line(norm(truth[i].text), hyp).first;
    whole += (whole.empty() ? "" : " ") + truth[i].text;
  }
  if (group.size() < 2) return apart;
  return std::min(apart, closest_line(norm(whole), hyp).first);
}

inline double line_matched_cer(const std::vector<CorpusLine>& truth, const std::vector<std::string>& hyp) {
  size_t errs = 0, chars = 0;
  const auto h = normalised(hyp);
  for (const auto& g : cell_line_groups(truth)) {
    errs += group_errors(truth, g, h);
    for (size_t i : g) chars += norm(truth[i].text).size();
  }
  return chars ? double(errs) / double(chars) : 0.0;
}

// Index of the expected line a text reads as (CER at most 0.3), or -1.
inline int match_truth(const std::vector<CorpusLine>& truth, const std::string& s) {
  const auto b = norm(s);
  int best = -1;
  double best_e = 0.3;
  for (size_t i = 0; i < truth.size(); ++i) {
    const auto a = norm(truth[i].text);
    if (a.empty()) continue;
    const double e = double(edit_distance(a, b)) / double(a.size());
    if (e <= best_e) best_e = e, best = static_cast<int>(i);
  }
  return best;
}

// Titles and section heads (expected lines of kind "title" or "heading")
// that came back as paragraphs marked heading, as "found/expected"; empty
// when none is expected.
inline std::string heads_found(const std::vector<CorpusLine>& truth, const LayoutPage& p) {
  std::vector<bool> found(truth.size(), false);
  size_t expected = 0;
  for (const auto& l : truth) expected += l.kind == "title" || l.kind == "heading";
  if (expected == 0) return {};
  for (const auto& r : result_lines(p)) {
    if (!r.para || !r.para->is_heading) continue;
    const int i = match_truth(truth, r.text);
    if (i >= 0) found[static_cast<size_t>(i)] = true;
  }
  size_t n = 0;
  for (size_t i = 0; i < truth.size(); ++i) n += found[i] && (truth[i].kind == "title" || truth[i].kind == "heading");
  return std::to_string(n) + "/" + std::to_string(expected);
}

// Columns read one after the other: the column numbers of the lines in
// stored order never fall back from 2 to 1.
inline bool column_order(const std::vector<CorpusLine>& truth, const std::vector<std::string>& lines) {
  int seen = 0;
  for (const auto& s : lines) {
    const int i = match_truth(truth, s);
    if (i < 0) continue;
    const int c = truth[static_cast<size_t>(i)].column;
    if (c == 0) continue;
    if (c < seen) return false;
    seen = c;
  }
  return true;
}

inline std::string blanks_found(const std::vector<std::string>& labels, const std::string& text) {
  int n = 0;
  for (const auto& label : labels) {
    const std::string flat = std::regex_replace(text, std::regex("\\s+"), " ");
    const size_t at = flat.find(label);
    if (at == std::string::npos) continue;
    const std::string after = flat.substr(at + label.size(), 6);
    if (after.find("____") != std::string::npos) ++n;
  }
  return std::to_string(n) + "/" + std::to_string(labels.size());
}

inline std::vector<std::string> element_tokens(const LayoutPage& p) {
  std::vector<std::string> out;
  for (const auto& r : result_lines(p)) {
    auto t = tokens(r.text);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// The word tokens of the page's Tesseract pass that the page's elements do
// not hold (as a multiset), in the pass's order, each with its word. A word
// whose centre lies on a picture of the page is marked: the page read that
// spot as a picture (Tesseract reads strokes of a drawing as short words),
// so it is replaced there, not lost.
struct LostToken {
  std::string token;
  TessWord word;
  bool on_picture = false;
};

// The boxes of the page's pictures, and whether a box's centre lies on one.
struct PagePictures {
  std::vector<BoxI> boxes;

  explicit PagePictures(const LayoutPage& p) {
    for (const auto& e : p.elements)
      if (auto pic = element_as<Picture>(e)) boxes.push_back({pic->left, pic->top, pic->right(), pic->bottom()});
  }
  bool hold(const BoxI& b) const {
    const int cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const BoxI& q) { return q[0] <= cx && cx < q[2] && q[1] <= cy && cy < q[3]; });
  }
};

inline std::vector<LostToken> lost_tokens(const std::vector<TessWord>& words, const LayoutPage& p) {
  std::map<std::string, int> have;
  // Two words side by side in a line of the page, by the word they make run
  // together.
  std::multimap<std::string, std::pair<std::string, std::string>> pairs;
  for (const auto& r : result_lines(p)) {
    const auto t = tokens(r.text);
    for (size_t k = 0; k < t.size(); ++k) {
      ++have[t[k]];
      if (k + 1 < t.size()) pairs.emplace(t[k] + t[k + 1], std::make_pair(t[k], t[k + 1]));
    }
  }
  const PagePictures pictures(p);
  std::vector<std::vector<std::string>> toks;
  for (const auto& w : words) toks.push_back(tokens(w.text));
  std::vector<LostToken> lost;
  bool next_taken = false;
  for (size_t i = 0; i < words.size(); ++i)
    for (size_t j = 0; j < toks[i].size(); ++j) {
      if (j == 0 && std::exchange(next_taken, false)) continue;
      const std::string& t = toks[i][j];
      if (have[t] > 0) {
        --have[t];
        continue;
      }
      // A word the pass read in two pieces where a leaning row parts
      // ("Пет" | "рович,") and the page gives back whole.
      if (j + 1 == toks[i].size() && i + 1 < words.size() && !toks[i + 1].empty() &&
          have[t + toks[i + 1].front()] > 0) {
        --have[t + toks[i + 1].front()];
        next_taken = true;
        continue;
      }
      // Two words the pass ran together where their blank is narrow ("втом"
      // for "В том") and the page gives back apart.
      if (auto [b, e] = pairs.equal_range(t);
          std::any_of(b, e, [&](const auto& pr) {
            const auto& [first, second] = pr.second;
            if (have[first] <= 0 || have[second] <= 0 || (first == second && have[first] < 2)) return false;
            --have[first], --have[second];
            return true;
          }))
        continue;
      lost.push_back({t, words[i], pictures.hold(words[i].box)});
    }
  return lost;
}

// Words of the page's Tesseract pass lost from the page's elements, leaving
// out those read on a picture of the page.
inline int words_lost(const std::vector<TessWord>& words, const LayoutPage& p) {
  const auto lost = lost_tokens(words, p);
  return static_cast<int>(std::count_if(lost.begin(), lost.end(), [](const LostToken& l) { return !l.on_picture; }));
}

// How often `needle` stands in `hay`, token by token.
inline int token_runs(const std::vector<std::string>& hay, const std::vector<std::string>& needle) {
  int n = 0;
  if (needle.empty() || hay.size() < needle.size()) return 0;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i))) ++n;
  return n;
}

// The lines of a reading (each its tokens, in the reading's order) that the
// tokens `ours` hold more often than the reading does, each of their words
// more often too (lines stored in another order bring a phrase together
// without a word more), and more often than `printed` (the tokens of the
// expected text, when there is one) as well; each line counted once.
inline std::vector<size_t> repeated_lines(const std::vector<std::vector<std::string>>& lines,
                                          const std::vector<std::string>& ours,
                                          const std::vector<std::string>& printed = {}) {
  std::vector<std::string> reading;
  for (const auto& l : lines) reading.insert(reading.end(), l.begin(), l.end());
  std::map<std::string, int> ours_n, reading_n;
  for (const auto& t : ours) ++ours_n[t];
  for (const auto& t : reading) ++reading_n[t];
  std::vector<size_t> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    const bool more_words =
        std::all_of(l.begin(), l.end(), [&](const std::string& t) { return ours_n[t] > reading_n[t]; });
    if (more_words && token_runs(ours, l) > std::max(token_runs(reading, l), token_runs(printed, l))) out.push_back(i);
  }
  return out;
}

// Tesseract lines (three tokens or more) that the page's elements hold more
// often than the pass reads them, each of their words more often too; with
// the expected lines given, more often than the page prints them as well.
inline int lines_repeated(const std::vector<TessWord>& words, const LayoutPage& p,
                          const std::vector<CorpusLine>* truth = nullptr) {
  std::map<std::array<int, 3>, std::vector<std::string>> lines;
  std::vector<std::array<int, 3>> order;
  for (const auto& w : words) {
    if (!lines.count(w.key)) order.push_back(w.key);
    auto t = tokens(w.text);
    lines[w.key].insert(lines[w.key].end(), t.begin(), t.end());
  }
  std::vector<std::vector<std::string>> in_order;
  for (const auto& k : order) in_order.push_back(lines[k]);
  std::vector<std::string> printed;
  if (truth)
    for (const auto& l : *truth) {
      const auto t = tokens(l.text);
      printed.insert(printed.end(), t.begin(), t.end());
    }
  int rep = 0;
  const auto found = repeated_lines(in_order, element_tokens(p), printed);
  for (size_t i : found) rep += in_order[i].size() >= 3;
  return rep;
}

// How many of the expected numbers a reading holds exactly: each as a run of
// whole blank-separated words ("1 234,50" is two), every word of the reading
// used once. Numbers of more words go first, so that a "1" never takes the
// first word of "1 234,50".
inline int numbers_exact(std::vector<std::string> numbers, const std::string& reading) {
  std::vector<std::string> words = text::split_ws(reading);
  std::vector<bool> used(words.size(), false);
  std::stable_sort(numbers.begin(), numbers.end(), [](const std::string& a, const std::string& b) {
    return text::split_ws(a).size() > text::split_ws(b).size();
  });
  int found = 0;
  for (const auto& n : numbers) {
    const auto want = text::split_ws(n);
    if (want.empty() || want.size() > words.size()) continue;
    for (size_t i = 0; i + want.size() <= words.size(); ++i) {
      bool ok = true;
      for (size_t k = 0; k < want.size() && ok; ++k) ok = !used[i + k] && words[i + k] == want[k];
      if (!ok) continue;
      for (size_t k = 0; k < want.size(); ++k) used[i + k] = true;
      ++found;
      break;
    }
  }
  return found;
}

// A word of plain Tesseract: its text, confidence (0..100) and box, in the
// pixels of the picture it read, and its line (block, paragraph, line).
struct PlainWord {
  std::string text;
  double conf = -1;
  BoxI box{};
  std::array<int, 3> line{};
};

// Word tokens of the words plain Tesseract is sure of (confidence at least
// `min_conf`): those the page's elements hold (as a multiset), those the
// page shows on a picture of its own instead (the word's centre on a kept
// picture: a chart's axis values stay visible there, not lost to the user),
// and all of them. `missing` are the sure tokens neither held nor on a
// picture, each with its word. With the page's expected text given, a sure
// token that the page does not print (a piece of a word cut at a line
// Tesseract split) is no word to keep and is left out. The boxes are taken
// in the page's pixels, so pictures count only on a page kept as it came
// (rotation 0).
struct SureWords {
  int kept = 0, on_pictures = 0, all = 0;
  std::vector<std::pair<std::string, PlainWord>> missing;
};

inline SureWords sure_words_kept(const std::vector<PlainWord>& words, const LayoutPage& p,
                                 const std::vector<CorpusLine>* truth = nullptr, double min_conf = 85.0) {
  std::map<std::string, int> have, printed;
  for (const auto& t : element_tokens(p)) ++have[t];
  if (truth)
    for (const auto& l : *truth)
      for (const auto& t : tokens(l.text)) ++printed[t];
  const PagePictures pictures(p);
  auto on_picture = [&](const PlainWord& w) { return p.rotation == 0 && pictures.hold(w.box); };
  SureWords out;
  // The words off the pictures take the page's tokens first: a word that a
  // picture shows anyway must not take a token a word elsewhere needs.
  for (const bool pictured : {false, true})
    for (const auto& w : words) {
      if (w.conf < min_conf || on_picture(w) != pictured) continue;
      for (const auto& t : tokens(w.text)) {
        if (truth && printed[t]-- <= 0) continue;
        ++out.all;
        if (have[t] > 0) --have[t], ++out.kept;
        else if (pictured) ++out.on_pictures;
        else out.missing.emplace_back(t, w);
      }
    }
  return out;
}

// Plain Tesseract's sure words (confidence at least `min_conf`, at least
// `min_alnum` letters or digits) that the tokens `have_tokens` (a text in its
// order) hold, each token of the text taken once: `kept` of `all`, and the
// tokens missing with their words. Tesseract's misreadings of where a word
// ends are no words the text lost: a word it read in two halves, at a
// line-end hyphen ("дополни-" | "тельный") or within a line where neither
// half is a word of the text and one is too short to be a sure word ("ав"
// "томобиля"), is held by the text that holds it whole; two words it ran together ("втом") are held by the text that holds
// them side by side.
inline SureWords sure_words_in(const std::vector<PlainWord>& words, const std::vector<std::string>& have_tokens,
                               double min_conf = 85.0, size_t min_alnum = 4) {
  std::map<std::string, int> have;
  for (const auto& t : have_tokens) ++have[t];
  const std::map<std::string, int> text_words = have;
  auto in_text = [&](const std::string& t) { return text_words.count(t) > 0; };
  auto alnum = [](const std::string& t) {
    const auto u = text::to_u32(t);
    return static_cast<size_t>(std::count_if(u.begin(), u.end(), [](char32_t c) { return text::is_alnum(c); }));
  };
  std::multimap<std::string, std::pair<std::string, std::string>> pairs;
  for (size_t k = 0; k + 1 < have_tokens.size(); ++k)
    pairs.emplace(have_tokens[k] + have_tokens[k + 1], std::make_pair(have_tokens[k], have_tokens[k + 1]));
  // 1: the word's last token begins a word the text holds whole; 2: its
  // first token ends one.
  std::vector<int> half(words.size(), 0);
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& a = words[i].text;
    const auto head = tokens(a), tail = tokens(words[i + 1].text);
    if (head.empty() || tail.empty() || (half[i] & 2 && head.size() == 1)) continue;
    const bool hyphen = words[i].line != words[i + 1].line && a.size() > 1 && a.back() == '-';
    const bool torn = words[i].line == words[i + 1].line && !in_text(head.back()) && !in_text(tail.front()) &&
                      std::min(alnum(head.back()), alnum(tail.front())) < min_alnum;
    // A word broken at a line's end stands whole in the text, without its
    // hyphen where it was a break ("догово-" "ра") and with it where it was
    // a compound's ("купли-" "продажи").
    std::string whole = head.back() + tail.front();
    if (hyphen && have[whole] <= 0) whole = head.back() + "-" + tail.front();
    if ((!hyphen && !torn) || have[whole] <= 0) continue;
    --have[whole];
    half[i] |= 1;
    half[i + 1] |= 2;
  }
  SureWords out;
  for (size_t i = 0; i < words.size(); ++i) {
    const PlainWord& w = words[i];
    if (w.conf < min_conf) continue;
    const auto ts = tokens(w.text);
    for (size_t k = 0; k < ts.size(); ++k) {
      const std::string& t = ts[k];
      if (alnum(t) < min_alnum) continue;
      ++out.all;
      if (((half[i] & 1) && k + 1 == ts.size()) || ((half[i] & 2) && k == 0)) {
        ++out.kept;
        continue;
      }
      if (have[t] > 0) {
        --have[t], ++out.kept;
        continue;
      }
      auto [b, e] = pairs.equal_range(t);
      const bool apart = std::any_of(b, e, [&](const auto& pr) {
        const auto& [first, second] = pr.second;
        if (have[first] <= 0 || have[second] <= 0 || (first == second && have[first] < 2)) return false;
        --have[first], --have[second];
        return true;
      });
      if (apart) ++out.kept;
      else out.missing.emplace_back(t, w);
    }
  }
  return out;
}

// The page's own Tesseract pass, as the pipeline makes it for this picture,
// with the blocks it misread read again as the page's text is laid out.
inline std::vector<TessWord> page_tesseract_words(const cv::Mat& image, const std::string& lang, int dpi) {
  const GatedOrientation g = _auto_orient_gated(image);
  pipeline::PageState s;
  s.lang = lang;
  s.dpi = dpi;
  s.engine = "tesseract";
  s.original = g.image;
  TesseractTableOcr ocr(lang);
  s.ocr = &ocr;
  pipeline::prepare_page(s);
  pipeline::search_tables_and_text(s);
  pipeline::collect_engine_results(s);
  if (!s.tess_res) return {};
  pipeline::build_text_lines(s);
  pipeline::assemble_tables(s);
  pipeline::add_grid_tables(s);
  pipeline::cut_page(s);
  pipeline::reread_regions(s);
  pipeline::lay_out_text(s);
  return s.tess_word_tuples ? *s.tess_word_tuples : s.tess_res->second;
}

}  // namespace orvanta::pagemind::testing
