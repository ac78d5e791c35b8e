// Words read in Cyrillic letters on a page written in Latin ones are read
// again in Latin letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvanta/layout/text.hpp"
#include "render_text.hpp"
#include "tesseract/latin_reread.hpp"

namespace orvanta::pagemind {
namespace {

// A page of Dutch prose as the page's pass read it: every word right but one
// "en", taken for the Cyrillic "еп" of like shapes. Its lines, its words with
// their boxes, and the picture.
struct PassPage {
  cv::Mat image;
  std::vector<TessLine> lines;
  std::vector<TessWord> words;
};

PassPage dutch_page(bool russian_words) {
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
      std::string as_read = (i == 1 && k == 8) ? "еп" : w;
      // A Russian page: the same lines read as Russian words of like length.
      if (russian_words && !(i == 1 && k == 8)) as_read = "слово";
      page.words.push_back({{x, baseline - 40, x + wd, baseline + 12}, as_read, 0.95, {1, 1, static_cast<int>(i)}});
      read.push_back(as_read);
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
    const char* word;  // what the word comes back as
  };
  for (const Case c : {Case{"Latin page", false, "rus+eng", "en"},
                       Case{"Russian page", true, "rus+eng", "еп"},
                       Case{"no English among the page's languages", false, "rus", "еп"}}) {
    SCOPED_TRACE(c.name);
    PassPage page = dutch_page(c.russian_page);
    _reread_cyrillic_on_latin_page(page.lines, page.words, page.image, 46, c.lang, 300);
    EXPECT_EQ(page.words[18].text, c.word);
    // The line holding it reads as its words.
    std::vector<std::string> second;
    for (size_t i = 10; i < 20; ++i) second.push_back(page.words[i].text);
    EXPECT_EQ(page.lines[1].text, text::join(second, " "));
    // Every other word stays as the pass read it.
    for (size_t i = 0; i < page.words.size(); ++i)
      if (i != 18) EXPECT_EQ(page.words[i].text, dutch_page(c.russian_page).words[i].text) << i;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
