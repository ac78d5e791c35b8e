// Words read in Cyrillic letters on a page written in Latin ones are read
// again in Latin letters.
#include <gtest/gtest.h>

#include "../support/reread_page.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "orvanta/layout/text.hpp"
#include "render_text.hpp"
#include "tesseract/latin_reread.hpp"

namespace orvanta::pagemind {
namespace {

// A page of Dutch prose as the page's pass read it: every word right but the
// "en"s at `misread` (indices into the page's words), taken for the Cyrillic
// "еп" of like shapes. Its lines, its words with their boxes, and the picture.
struct PassPage {
  cv::Mat image;
  std::vector<TessLine> lines;
  std::vector<TessWord> words;
  std::vector<std::string> printed;  // the words as printed, in the order of `words`
};

PassPage dutch_page(bool russian_words, const std::vector<size_t>& misread) {
  const std::vector<std::vector<std::string>> text = {
      {"De", "linzen", "wassen", "en", "in", "een", "liter", "water", "laten", "weken."},
      {"De", "helft", "van", "de", "uien", "bakken", "met", "laurier", "en", "kruidnagel."},
      {"Alle", "uien", "en", "zout", "bij", "de", "linzen", "voegen", "en", "koken."}};
  testing::TextCanvas canvas(2000, 400);
  const int px = 46;
  PassPage page;
  for (size_t i = 0; i < text.size(); ++i) {
    const int baseline = 80 + 100 * static_cast<int>(i);
    int x = 60;
    std::vector<std::string> read;
    BoxI line{x, baseline - 40, x, baseline + 12};
    for (size_t k = 0; k < text[i].size(); ++k) {
      const std::string& w = text[i][k];
      canvas.draw(w, x, baseline, px);
      const int wd = canvas.measure(w, px);
      const bool wrong = std::count(misread.begin(), misread.end(), page.words.size()) > 0;
      std::string as_read = wrong ? "еп" : w;
      // A Russian page: the same lines read as Russian words of like length.
      if (russian_words && !wrong) as_read = "слово";
      page.words.push_back({{x, baseline - 40, x + wd, baseline + 12}, as_read, 0.95, {1, 1, static_cast<int>(i)}});
      read.push_back(as_read);
      page.printed.push_back(w);
      line[2] = x + wd;
      x += wd + canvas.measure(" ", px);
    }
    page.lines.push_back({line, text::join(read, " "), 95, 52, static_cast<int>(i), 52});
  }
  page.image = canvas.image();
  return page;
}

TEST(LatinReread, ACyrillicWordOnALatinPageIsReadAgainInLatinLetters) {
  struct Case {
    const char* name;
    bool russian_page;
    const char* lang;
    std::vector<size_t> misread;
    bool restored;  // the misread words come back as printed, else stay "еп"
  };
  // Words 22 and 23 ("en zout") stand side by side in one line: each takes
  // the reading at its own place.
  for (const Case& c : {Case{"Latin page", false, "rus+eng", {18}, true},
                        Case{"two in one line", false, "rus+eng", {18, 22, 23}, true},
                        Case{"Russian page", true, "rus+eng", {18}, false},
                        Case{"no English among the page's languages", false, "rus", {18}, false}}) {
    SCOPED_TRACE(c.name);
    PassPage page = dutch_page(c.russian_page, c.misread);
    const PassPage before = page;
    TessLinesWords read{page.lines, page.words};
    try {
      testing::reread_page(read, page.image, c.lang, 46);
    } catch (const std::exception& e) {
      GTEST_SKIP() << "no usable Tesseract: " << e.what();
    }
    page.lines = read.first;
    page.words = read.second;
    for (size_t i : c.misread) EXPECT_EQ(page.words[i].text, c.restored ? page.printed[i] : "еп") << i;
    // The lines holding them read as their words.
    for (size_t ln = 0; ln < page.lines.size(); ++ln) {
      std::vector<std::string> words;
      for (size_t i = 10 * ln; i < 10 * ln + 10; ++i) words.push_back(page.words[i].text);
      EXPECT_EQ(page.lines[ln].text, text::join(words, " ")) << ln;
    }
    // Every other word stays as the pass read it.
    for (size_t i = 0; i < page.words.size(); ++i)
      if (std::count(c.misread.begin(), c.misread.end(), i) == 0) EXPECT_EQ(page.words[i].text, before.words[i].text) << i;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
