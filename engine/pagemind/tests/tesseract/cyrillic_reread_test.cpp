// Words read in Latin letters on a page written in Cyrillic ones are read
// again in Russian letters; real Latin words stay.
#include <gtest/gtest.h>

#include "../support/reread_page.hpp"
#include "reread/reread.hpp"

#include <string>
#include <vector>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/text.hpp"
#include "render_text.hpp"
#include "tesseract/cyrillic_reread.hpp"

namespace orvanta::pagemind {
namespace {

TEST(CyrillicReread, WhichWordsAreLookAlikesAndWhichReadingsMatchThem) {
  struct Case {
    const char* word;
    bool suspect;
  };
  for (const Case c : {Case{"wT", true}, Case{"Bymara", true}, Case{"Bумага", true}, Case{"6e3", true},
                       Case{"T-001", true}, Case{"MM", true}, Case{"шт", false}, Case{"2024", false},
                       Case{"USD", false},      // an acronym of Latin capitals
                       Case{"Excel", false},    // "l" looks like no Cyrillic letter
                       Case{"TI.", true}, Case{"Tl.", true},  // "П." read as a "T" and its stem
                       Case{"Il.", false},                  // a stem beside no "T"
                       Case{"Straße", false}}) {
    EXPECT_EQ(_latin_lookalike_word(c.word), c.suspect) << c.word;
  }
  // An acronym of Latin capitals each drawn as a Cyrillic capital is, in
  // Cyrillic capitals; a real Latin acronym, a word of small letters or of
  // two capitals (read again as a look-alike instead), none.
  struct Acronym {
    const char* word;
    const char* cyrillic;  // "" for none
  };
  for (const Acronym a : {Acronym{"OOO", "ООО"}, Acronym{"OAO", "ОАО"}, Acronym{"TOO", "ТОО"},
                          Acronym{"«OOO»", "«ООО»"}, Acronym{"OOO,", "ООО,"}, Acronym{"USB", ""},
                          Acronym{"PDF", ""}, Acronym{"CMYK", ""}, Acronym{"HTML", ""}, Acronym{"AO", ""},
                          Acronym{"ooo", ""}, Acronym{"ООО", ""}, Acronym{"OOО", ""}}) {
    const auto got = _cyrillic_acronym(a.word);
    EXPECT_EQ(got.value_or(""), a.cyrillic) << a.word;
  }
  struct Pair {
    const char* latin;
    const char* cyrillic;
    bool same;
  };
  for (const Pair p : {Pair{"wT", "шт", true}, Pair{"6e3", "без", true}, Pair{"Bymara", "Бумага", true},
                       Pair{"T-003", "Т-003", true}, Pair{"Poccua", "Россия", true},  // one letter apart of six
                       Pair{"np.", "пр.", true}, Pair{"wT", "шп", false},             // too short to differ
                       Pair{"man", "тап", false},  // a Latin word Russian alone reads as other letters
                       Pair{"Bymara", "Бумажи", false},                              // two letters apart
                       Pair{"T-003", "Т-0030", false}}) {
    EXPECT_EQ(_same_shapes(p.latin, p.cyrillic), p.same) << p.latin << " " << p.cyrillic;
  }
  // A capital read as itself and its small letter ("Xx") is the one glyph
  // the Russian reading gives; a real pair of letters stays two.
  struct Twice {
    const char* latin;
    const char* cyrillic;
    const char* kept;
  };
  for (const Twice t : {Twice{"Xx", "Х", "X"}, Twice{"Xx", "х", "X"}, Twice{"Xx", "Хх", "Xx"},
                        Twice{"xx", "х", "xx"}, Twice{"Oo", "Б", "Oo"}, Twice{"AAo", "Ао", "AAo"}}) {
    EXPECT_EQ(_one_glyph_read_twice(t.latin, t.cyrillic), t.kept) << t.latin << " " << t.cyrillic;
  }
  // A "П" read as a "T" and its right stem is the one glyph the Russian
  // reading gives; a "T" beside a real letter stays two.
  for (const Twice t : {Twice{"TI.", "П.", "П."}, Twice{"Tl.", "п.", "П."}, Twice{"TIa", "Па", "Пa"},
                        Twice{"TI.", "Т.", "TI."}, Twice{"TI.", "ТІ.", "TI."}, Twice{"Ta", "Па", "Ta"}}) {
    EXPECT_EQ(_pe_read_as_two(t.latin, t.cyrillic), t.kept) << t.latin << " " << t.cyrillic;
  }
  // How sure a Russian reading must be to take the word's place: a reading
  // of the word's own shapes glyph for glyph needs less, a code's one letter
  // among its digits included ("Т-003" of a photo reads at about 0.5); a
  // lone letter and a reading one letter apart need the full confidence.
  struct Least {
    const char* latin;
    const char* cyrillic;
    double least;
  };
  for (const Least l : {Least{"T-003", "Т-003", CYRILLIC_TWIN_MIN_SCORE}, Least{"wT", "шт", CYRILLIC_TWIN_MIN_SCORE},
                        Least{"T", "Т", CYRILLIC_REREAD_MIN_SCORE}, Least{"T-1", "Т-1", CYRILLIC_REREAD_MIN_SCORE},
                        Least{"Poccua", "Россия", CYRILLIC_REREAD_MIN_SCORE},
                        Least{"Nanka-peructpatop", "Папка-регистратор", WORD_CONF_FLOOR / 100.0}}) {
    EXPECT_DOUBLE_EQ(_cyrillic_reading_least_score(l.latin, l.cyrillic), l.least) << l.latin << " " << l.cyrillic;
  }
  // A long word's Russian reading with one glyph split in two gives up the
  // extra letter; a short word's, or one that differs besides, stays.
  struct Doubled {
    const char* latin;
    const char* cyrillic;
    const char* kept;
  };
  for (const Doubled d : {Doubled{"Nanka-peructpatop", "Паплка-регистратор", "Папка-регистратор"},
                          Doubled{"Bymara", "Бумзага", "Бумзага"},                  // too short
                          Doubled{"Nanka-peructpatop", "Паплка-регистрация", "Паплка-регистрация"},
                          Doubled{"Bymarakk", "Бумагакк", "Бумагакк"}}) {        // as long: no change
    EXPECT_EQ(_without_doubled_letter(d.latin, d.cyrillic), d.kept) << d.latin << " " << d.cyrillic;
  }
}

// A Russian page as the page's pass read it: three lines of Russian words,
// one of them ("Бумага") taken for Latin letters, a lone "Х" read as "Xx",
// and a real Latin word ("Excel") among them. Its lines, its words with their
// boxes, and the picture.
struct PassPage {
  cv::Mat image;
  std::vector<TessLine> lines;
  std::vector<TessWord> words;
};

PassPage russian_page(bool russian) {
  const std::vector<std::vector<std::string>> text = {
      {"Бумага", "офисная", "для", "печати", "на", "листах", "формата"},
      {"Отчёт", "составлен", "в", "Excel", "и", "передан", "заказчику"},
      {"Срок", "поставки", "товара", "по", "договору", "Х", "дней"}};
  const std::vector<std::vector<std::string>> latin = {
      {"Paper", "for", "office", "printers", "on", "sheets", "daily"},
      {"The", "report", "was", "made", "in", "Excel", "today"},
      {"Goods", "are", "delivered", "within", "ten", "days", "now"}};
  const auto& lines = russian ? text : latin;
  testing::TextCanvas canvas(2200, 400);
  const int px = 46;
  PassPage page;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int baseline = 80 + 100 * static_cast<int>(i);
    int x = 60;
    std::vector<std::string> read;
    BoxI line{x, baseline - 40, x, baseline + 12};
    for (size_t k = 0; k < lines[i].size(); ++k) {
      const std::string& w = lines[i][k];
      canvas.draw(w, x, baseline, px);
      const int wd = canvas.measure(w, px);
      const std::string as_read = (russian && i == 0 && k == 0) ? "Bymara" : (w == "Х" ? "Xx" : w);
      page.words.push_back({{x, baseline - 40, x + wd, baseline + 12}, as_read, 0.9, {1, 1, static_cast<int>(i)}});
      read.push_back(as_read);
      line[2] = x + wd;
      x += wd + canvas.measure(" ", px);
    }
    page.lines.push_back({line, text::join(read, " "), 90, 52, static_cast<int>(i), 52});
  }
  page.image = canvas.image();
  return page;
}

TEST(CyrillicReread, ALatinReadingOnARussianPageIsReadAgainInRussianLetters) {
  struct Case {
    const char* name;
    bool russian_page;
    const char* lang;
    const char* first;  // what the first word comes back as
  };
  for (const Case c : {Case{"Russian page", true, "rus+eng", "Бумага"},
                       Case{"Latin page", false, "rus+eng", "Paper"},
                       Case{"no Russian among the page's languages", true, "eng", "Bymara"}}) {
    SCOPED_TRACE(c.name);
    PassPage page = russian_page(c.russian_page);
    const PassPage before = russian_page(c.russian_page);
    TessLinesWords read{page.lines, page.words};
    try {
      testing::reread_page(read, page.image, c.lang, 46);
    } catch (const std::exception& e) {
      GTEST_SKIP() << "no usable Tesseract: " << e.what();
    }
    page.lines = read.first;
    page.words = read.second;
    EXPECT_EQ(page.words[0].text, c.first);
    // The line holding it reads as its words.
    std::vector<std::string> first;
    for (size_t i = 0; i < 7; ++i) first.push_back(page.words[i].text);
    EXPECT_EQ(page.lines[0].text, text::join(first, " "));
    // The lone "Х" is one Russian letter again where the first word is
    // read again, its line with it.
    const size_t lone = 19;
    if (c.russian_page && std::string(c.first) == "Бумага") {
      EXPECT_TRUE(page.words[lone].text == "Х" || page.words[lone].text == "х") << page.words[lone].text;
      EXPECT_NE(page.lines[2].text.find(page.words[lone].text + " дней"), std::string::npos) << page.lines[2].text;
    }
    // Every other word, the Latin "Excel" on the Russian page too, stays.
    for (size_t i = 1; i < page.words.size(); ++i)
      if (i != lone || std::string(c.first) != "Бумага") EXPECT_EQ(page.words[i].text, before.words[i].text) << i;
  }
}

// A Russian company's form "ООО" read in Latin capitals at a line's end,
// beside Russian words, is spelt Cyrillic (read alone in Russian letters,
// its ink gives "000"); a Latin acronym ("USB"), and English words of
// capitals drawn as Cyrillic ones ("TAKE THE BEST", a line of its own), keep
// their letters.
TEST(CyrillicReread, AnAcronymOfTwinCapitalsAmongRussianWordsIsCyrillic) {
  struct Word {
    const char* drawn;
    const char* read;
  };
  const std::vector<std::vector<Word>> text = {
      {{"Акт", "Акт"}, {"составлен", "составлен"}, {"между", "между"}, {"Заказчиком", "Заказчиком"}, {"и", "и"},
       {"ООО", "OOO"}},
      {{"«Вектор»", "«Вектор»"}, {"в", "в"}, {"лице", "лице"}, {"директора", "директора"}, {"Иванова", "Иванова"},
       {"И.", "И."}, {"И.", "И."}},
      {{"по", "по"}, {"договору", "договору"}, {"поставки", "поставки"}, {"USB", "USB"}, {"накопителей", "накопителей"},
       {"с", "с"}},
      {{"TAKE", "TAKE"}, {"THE", "THE"}, {"BEST", "BEST"}}};
  testing::TextCanvas canvas(2200, 500);
  const int px = 46;
  PassPage page;
  for (size_t i = 0; i < text.size(); ++i) {
    const int baseline = 80 + 100 * static_cast<int>(i);
    int x = 60;
    std::vector<std::string> read;
    BoxI line{x, baseline - 40, x, baseline + 12};
    for (const Word& w : text[i]) {
      canvas.draw(w.drawn, x, baseline, px);
      const int wd = canvas.measure(w.drawn, px);
      page.words.push_back({{x, baseline - 40, x + wd, baseline + 12}, w.read, 0.9, {1, 1, static_cast<int>(i)}});
      read.push_back(w.read);
      line[2] = x + wd;
      x += wd + canvas.measure(" ", px);
    }
    page.lines.push_back({line, text::join(read, " "), 90, 52, static_cast<int>(i), 52});
  }
  page.image = canvas.image();
  _spell_cyrillic_acronyms(page.lines, page.words, reread_lang(page.words, "rus+eng"));
  size_t k = 0;
  for (const auto& l : text)
    for (const Word& w : l) {
      const std::string want = std::string(w.read) == "OOO" ? "ООО" : w.read;
      EXPECT_EQ(page.words[k++].text, want) << w.read;
    }
  EXPECT_EQ(page.lines[0].text, "Акт составлен между Заказчиком и ООО");
}

// A word in Cyrillic letters whose script or case is in doubt is weighed by
// the page's reading, its readings in each script alone and its line.
TEST(CyrillicReread, AWordsTwoScriptReadingsAreWeighedAgainstEachOther) {
  struct Case {
    const char* name;
    const char* floor;
    double floor_score;
    const char* own;  // read in Russian letters alone ("" for nothing)
    double own_score;
    const char* other;  // read in English letters alone
    double other_score;
    int latin_beside;  // of the lettered words on either side
    int height, small_height;
    const char* kept;  // "" where the page's reading stands
  };
  for (const Case& c : {
           Case{"a Latin word read in other Cyrillic letters", "тап", 0.88, "тап", 0.90, "man", 0.96, 0, 25, 25, "man"},
           Case{"a sure word outread", "е-тай:", 0.92, "е-та!:", 0.57, "e-mail:", 0.96, 1, 33, 25, "e-mail:"},
           Case{"marks round it", "«тас».", 0.60, "«тас».", 0.68, "«mac».", 0.93, 0, 25, 25, "«mac»."},
           Case{"nothing read in Russian letters", "сайтап.", 0.78, "", 0, "catman.", 0.91, 0, 28, 0, "catman."},
           Case{"a capital and small letters", "Сайтап", 0.80, "Сайтап", 0.70, "Catman", 0.92, 0, 34, 25, "Catman"},
           Case{"Russian alone as sure", "лица", 0.84, "лица", 0.90, "nuua", 0.93, 0, 33, 25, ""},
           Case{"English letters over Russian ink", "Товар", 0.89, "Товар", 0.60, "Torap", 0.90, 0, 34, 25, ""},
           Case{"the page's reading surer", "тап", 0.97, "тап", 0.80, "man", 0.91, 0, 25, 25, ""},
           Case{"Russian capitals read as Latin ones of other shapes", "СИНЯЯ", 0.78, "СИНЯЯ", 0.60, "CHHAA", 0.93, 0,
                21, 0, ""},
           Case{"a Russian word in English letters is of mixed case", "указывает", 0.80, "указывает", 0.70,
                "yKa3bIBaeT", 0.93, 0, 35, 25, ""},
           Case{"digits among its letters", "работе", 0.80, "работе", 0.60, "pa6ote", 0.93, 0, 35, 25, ""},
           Case{"small letters read as Latin capitals", "комикс", 0.80, "комикс", 0.70, "KOMHKC", 0.93, 0, 25, 25, ""},
           Case{"too unsure", "тап", 0.60, "шап", 0.40, "man", 0.88, 0, 25, 25, ""},
           Case{"too short", "го", 0.60, "го", 0.40, "go", 0.96, 0, 25, 25, ""},
           Case{"same shapes beside Russian words", "Так", 0.86, "Так", 0.80, "Tak", 0.96, 1, 34, 25, ""},
           Case{"same shapes between Latin words", "Так", 0.86, "Так", 0.80, "Tak", 0.96, 2, 34, 25, "Tak"},
           Case{"capitals as small as the line's small letters", "ОТ", 0.73, "от", 0.78, "OT", 0.96, 0, 26, 25, "от"},
           Case{"capitals taller than small letters", "ООО", 0.88, "ооо", 0.80, "OOO", 0.96, 0, 34, 25, ""},
           Case{"Russian alone keeps the capitals", "ОТ", 0.73, "ОТ", 0.78, "OT", 0.96, 0, 26, 25, ""},
           Case{"no small letters to measure", "ОТ", 0.73, "от", 0.78, "OT", 0.96, 0, 26, 0, ""},
           Case{"a capital unlike its small letter", "ДА", 0.73, "да", 0.78, "AA", 0.50, 0, 26, 25, ""},
       }) {
    SCOPED_TRACE(c.name);
    ScriptAsk ask;
    ask.latin_beside = c.latin_beside;
    ask.small_height = c.small_height;
    const BoxI box{100, 100, 200, 100 + c.height};
    const TessWord floor{box, c.floor, c.floor_score, {1, 1, 1}};
    std::vector<TessWord> own;
    if (*c.own) own.push_back({box, c.own, c.own_score, {FRESH_KEY_BASE, 1, 1}});
    const std::vector<TessWord> other = {{box, c.other, c.other_score, {FRESH_KEY_BASE + 1, 1, 1}}};
    const auto got = _script_verdict(ask, floor, own, other);
    EXPECT_EQ(got ? got->text : std::string(), c.kept);
    if (got) {
      EXPECT_EQ(got->box, floor.box);
    }
    // Where the Russian reading is not asked for, no Russian reading at all
    // could have turned the verdict: none, the word in small letters read
    // surely, the word as the page read it read unsurely.
    if (!_script_own_needed(ask, floor, other)) {
      for (const std::vector<TessWord>& any :
           {std::vector<TessWord>{}, std::vector<TessWord>{{box, text::lower(c.floor), 0.99, {FRESH_KEY_BASE, 1, 1}}},
            std::vector<TessWord>{{box, c.floor, 0.01, {FRESH_KEY_BASE, 1, 1}}}}) {
        const auto v = _script_verdict(ask, floor, any, other);
        EXPECT_EQ(v ? v->text : std::string(), c.kept) << (any.empty() ? "" : any[0].text);
      }
    }
  }
}

// The Russian reading is asked for only where it weighs: an English reading
// that must outread it, and capitals that may be small letters.
TEST(CyrillicReread, AWordsRussianReadingIsAskedForOnlyWhereItWeighs) {
  struct Case {
    const char* name;
    const char* floor;
    double floor_score;
    const char* other;
    double other_score;
    int latin_beside, height, small_height;
    bool needed;
  };
  for (const Case& c : {
           Case{"an English word of other shapes", "тап", 0.88, "man", 0.96, 0, 25, 25, true},
           Case{"an English reading less sure than the page's", "тап", 0.97, "man", 0.91, 0, 25, 25, false},
           Case{"a Russian word in English letters", "указывает", 0.80, "yKa3bIBaeT", 0.93, 0, 35, 25, false},
           Case{"the same shapes between Latin words", "Так", 0.86, "Tak", 0.96, 2, 34, 25, false},
           Case{"the same shapes beside Russian words", "Так", 0.86, "Tak", 0.96, 1, 34, 25, false},
           Case{"capitals as small as the line's small letters", "ОТ", 0.73, "OT", 0.96, 0, 26, 25, true},
           Case{"capitals taller than small letters", "ООО", 0.88, "OOO", 0.96, 0, 34, 25, false},
           Case{"no small letters to measure", "ОТ", 0.73, "OT", 0.96, 0, 26, 0, false},
       }) {
    SCOPED_TRACE(c.name);
    ScriptAsk ask;
    ask.latin_beside = c.latin_beside;
    ask.small_height = c.small_height;
    const BoxI box{100, 100, 200, 100 + c.height};
    const TessWord floor{box, c.floor, c.floor_score, {1, 1, 1}};
    EXPECT_EQ(_script_own_needed(ask, floor, {{box, c.other, c.other_score, {FRESH_KEY_BASE + 1, 1, 1}}}), c.needed);
  }
}

// On a Russian page, a Latin word the page's pass read in Cyrillic letters
// ("man" as "тап") comes back Latin, and a small "от" read in capitals comes
// back small; the Russian words about them, "от" among them, stay.
TEST(CyrillicReread, ALatinWordReadInCyrillicLettersOnARussianPageComesBackLatin) {
  const std::vector<std::vector<std::string>> drawn = {
      {"Этот", "параметр", "указывает", "man", "показать", "страницы"},
      {"от", "числа", "получить", "от", "поставщика", "товары"},
      {"Документ", "составлен", "для", "работы", "по", "договору"},
      {"Срок", "поставки", "товара", "составит", "десять", "дней"}};
  testing::TextCanvas canvas(2200, 500);
  const int px = 46;
  PassPage page;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const int baseline = 80 + 100 * static_cast<int>(i);
    int x = 60;
    std::vector<std::string> read;
    BoxI line{x, baseline - 40, x, baseline + 12};
    for (size_t k = 0; k < drawn[i].size(); ++k) {
      const std::string& w = drawn[i][k];
      canvas.draw(w, x, baseline, px);
      const int wd = canvas.measure(w, px);
      const bool lowered = i == 1 && k == 0;
      const std::string as_read = w == "man" ? "тап" : (lowered ? "ОТ" : w);
      // The page's boxes: a word's ink, as the pass gives them.
      const int top = (w == "man" || w == "от" || w == "числа") ? baseline - 22 : baseline - 34;
      page.words.push_back({{x, top, x + wd, baseline + (w == "указывает" || w == "параметр" ? 12 : 1)}, as_read,
                            w == "man" ? 0.88 : (lowered ? 0.73 : 0.9), {1, 1, static_cast<int>(i)}});
      read.push_back(as_read);
      line[2] = x + wd;
      x += wd + canvas.measure(" ", px);
    }
    page.lines.push_back({line, text::join(read, " "), 90, 52, static_cast<int>(i), 52});
  }
  page.image = canvas.image();
  const std::vector<TessWord> before = page.words;
  TessLinesWords read{page.lines, page.words};
  try {
    testing::reread_page(read, page.image, "rus+eng", 46);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable Tesseract: " << e.what();
  }
  ASSERT_EQ(read.second.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const std::string want = before[i].text == "тап" ? "man" : (before[i].text == "ОТ" ? "от" : before[i].text);
    EXPECT_EQ(read.second[i].text, want) << i;
  }
  EXPECT_EQ(read.first[0].text, "Этот параметр указывает man показать страницы");
}

}  // namespace
}  // namespace orvanta::pagemind
