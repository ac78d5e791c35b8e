// The words of a PDF as `pdftotext -raw -bbox` reads them (with boxes and
// line membership), text normalisation for comparing a
// document's text with the records it was written from, and a word alignment
// with a character error rate.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "orvanta/testing/edit_distance.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind::testing {

using orvanta::testing::edit_distance;

struct PdfWord {
  std::string text;
  int page = 0;  // from 0
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int line = 0;  // running number of its line in reading order
};

struct PdfPage {
  double width = 0, height = 0;
};

struct PdfText {
  std::vector<PdfWord> words;
  std::vector<PdfPage> pages;
  // Per line number: its left edge and page.
  std::vector<double> line_x0;
  std::vector<int> line_page;
};

// The words in the order the document wrote them (`-raw`: the content
// stream's order, which for a word processor's PDF is the document's own
// reading order; the default mode would re-read the page by its geometry and
// run the lines of two aligned cells together), or, with `raw` false, in the
// order of the page's geometry (for pages whose every line stands in a frame
// of its own, where the document's order says nothing). A line is a run of
// words on one baseline going right.
inline PdfText read_pdf_words(const std::filesystem::path& pdf, const std::filesystem::path& work, bool raw = true) {
  const auto html = work / (pdf.stem().string() + ".bbox.html");
  std::vector<std::string> argv{"pdftotext", "-bbox", pdf.string(), html.string()};
  if (raw) argv.insert(argv.begin() + 1, "-raw");
  docbase::run_process(argv);
  pugi::xml_document d;
  PdfText out;
  if (!d.load_file(html.c_str())) return out;
  int page_no = 0;
  for (auto page : d.select_nodes("//page")) {
    auto pn = page.node();
    out.pages.push_back({pn.attribute("width").as_double(), pn.attribute("height").as_double()});
    for (auto w : pn.children("word")) {
      PdfWord pw;
      pw.text = w.text().get();
      pw.page = page_no;
      pw.x0 = w.attribute("xMin").as_double();
      pw.y0 = w.attribute("yMin").as_double();
      pw.x1 = w.attribute("xMax").as_double();
      pw.y1 = w.attribute("yMax").as_double();
      const PdfWord* prev = out.words.empty() ? nullptr : &out.words.back();
      const bool same_line = prev && prev->page == page_no && pw.x0 >= prev->x1 - 1.0 &&
                             std::abs(pw.y1 - prev->y1) < 0.5 * std::max(1.0, prev->y1 - prev->y0);
      if (!same_line) {
        out.line_x0.push_back(pw.x0);
        out.line_page.push_back(page_no);
      }
      pw.line = static_cast<int>(out.line_x0.size()) - 1;
      out.words.push_back(std::move(pw));
    }
    ++page_no;
  }
  return out;
}

// A word as compared: ligatures opened, list markers dropped (the writers
// turn bulleted lines into list paragraphs whose marker the word processor
// draws), typographic dashes and quotes left as they are.
inline std::string norm_word(const std::string& w) {
  std::string s;
  const std::u32string u = text::to_u32(w);
  for (size_t i = 0; i < u.size(); ++i) {
    const char32_t c = u[i];
    // A hyphen between letters counts for nothing: whether one at a line
    // end was a compound word's own or the break's is a judgement of the
    // language, and the records' text is joined without it.
    if ((c == U'-' || c == U'\u2010') && i > 0 && i + 1 < u.size() && text::is_letter(u[i - 1]) &&
        text::is_letter(u[i + 1]))
      continue;
    switch (c) {
      case U'\uFB00': s += "ff"; break;
      case U'\uFB01': s += "fi"; break;
      case U'\uFB02': s += "fl"; break;
      case U'\u00AD': break;  // soft hyphen
      default: s += text::to_utf8(std::u32string(1, c));
    }
  }
  static const char* const MARKERS[] = {"•", "·", "▪", "◦", "‣", "*", "-", "–", "—", "", ""};
  for (const char* m : MARKERS)
    if (s == m) return "";
  return s;
}

// The words of a text, normalised, empty ones left out.
inline std::vector<std::string> norm_words(const std::string& t) {
  std::vector<std::string> out;
  for (const auto& w : text::split_ws(t)) {
    auto n = norm_word(w);
    if (!n.empty()) out.push_back(std::move(n));
  }
  return out;
}

struct Alignment {
  std::vector<int> match;  // per expected word: index of its PDF word, or -1
  size_t char_errors = 0;
  size_t chars = 0;  // characters of the expected text, one space between words
  const std::vector<std::string>* want = nullptr;  // the expected words, for look-ups
  double cer() const { return chars ? double(char_errors) / double(chars) : 0.0; }
};

// Longest common subsequence of the two word sequences; the stretches
// between matched words are compared character by character.
inline Alignment align_words(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  const size_t n = want.size(), m = got.size();
  Alignment al;
  al.match.assign(n, -1);
  for (const auto& w : want) al.chars += text::length(w) + 1;
  if (al.chars) --al.chars;
  // Direction table, one byte a cell; the scores in two rows.
  std::vector<std::uint8_t> dir((n + 1) * (m + 1), 0);
  std::vector<std::uint32_t> prev(m + 1, 0), cur(m + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    cur[0] = 0;
    for (size_t j = 1; j <= m; ++j) {
      if (want[i - 1] == got[j - 1]) {
        cur[j] = prev[j - 1] + 1;
        dir[i * (m + 1) + j] = 1;
      } else if (prev[j] >= cur[j - 1]) {
        cur[j] = prev[j];
        dir[i * (m + 1) + j] = 2;
      } else {
        cur[j] = cur[j - 1];
        dir[i * (m + 1) + j] = 3;
      }
    }
    std::swap(prev, cur);
  }
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = n, j = m; i > 0 && j > 0;) {
    const auto d = dir[i * (m + 1) + j];
    if (d == 1) {
      pairs.emplace_back(i - 1, j - 1);
      --i, --j;
    } else if (d == 2) {
      --i;
    } else {
      --j;
    }
  }
  std::reverse(pairs.begin(), pairs.end());
  auto gap_cost = [&](size_t i0, size_t i1, size_t j0, size_t j1) {
    std::string a, b;
    for (size_t i = i0; i < i1; ++i) a += (a.empty() ? "" : " ") + want[i];
    for (size_t j = j0; j < j1; ++j) b += (b.empty() ? "" : " ") + got[j];
    const auto ua = text::to_u32(a), ub = text::to_u32(b);
    // Long stretches only come from text that is missing or moved: count
    // them whole instead of comparing them letter by letter.
    if (ua.size() * ub.size() > 4'000'000) return std::max(ua.size(), ub.size());
    return edit_distance(ua, ub);
  };
  // With WRITERS_BENCH_DEBUG set, every stretch that differs is printed.
  const bool debug = std::getenv("WRITERS_BENCH_DEBUG") != nullptr;
  auto account = [&](size_t i0, size_t i1, size_t j0, size_t j1) {
    const size_t cost = gap_cost(i0, i1, j0, j1);
    if (debug && cost) {
      std::string a, b, before;
      for (size_t i = i0; i < i1; ++i) a += want[i] + " ";
      for (size_t j = j0; j < j1; ++j) b += got[j] + " ";
      for (size_t i = i0 >= 4 ? i0 - 4 : 0; i < i0; ++i) before += want[i] + " ";
      std::fprintf(stderr, "  [%zu] after \"%s\"\n       records: %s\n       document: %s\n", cost, before.c_str(),
                   a.c_str(), b.c_str());
    }
    al.char_errors += cost;
  };
  size_t pi = 0, pj = 0;
  for (const auto& [i, j] : pairs) {
    al.match[i] = static_cast<int>(j);
    account(pi, i, pj, j);
    pi = i + 1, pj = j + 1;
  }
  account(pi, n, pj, m);
  return al;
}

}  // namespace orvanta::pagemind::testing
