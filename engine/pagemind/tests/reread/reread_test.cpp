// The page read again: the guard that keeps the floor's sure words and
// numbers, the splice of the arbiter's verdicts into the page's reading, the
// language regions are read in, and the batch that reads them in one run a
// language.
#include <gtest/gtest.h>

#include "../support/tess_rows.hpp"

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "orvanta/layout/text.hpp"
#include "reread/reread.hpp"
#include "tesseract/line_parts.hpp"
#include "tesseract/run_memo.hpp"

namespace orvanta::pagemind {
namespace {

TessWord word(int x, int top, int bottom, const std::string& t, int row, double score = 0.95, int block = 1) {
  return TessWord{{x, top, x + 150, bottom}, t, score, {block, 1, row}};
}

using testing::line_of;
using testing::page_of;

std::vector<std::string> texts(const std::vector<TessLine>& ls) {
  std::vector<std::string> out;
  for (const auto& l : ls) out.push_back(l.text);
  return out;
}

std::string joined(const std::vector<TessWord>& ws) {
  std::vector<std::string> t;
  for (const auto& w : ws) t.push_back(w.text);
  return text::join(t, " ");
}

// A fresh reading takes a region only so far as it keeps the floor's sure
// words and its numbers, each where the fresh reading shows it (case, the
// look-alike letters of the other script and a group blank aside). A number
// the region's judge weighed may go; a sure word never.
TEST(RereadGuard, SureWordsAndNumbersOfTheFloorStandUnlessTheFreshReadingShowsThem) {
  struct Case {
    const char* what;
    std::vector<TessWord> floor, fresh;
    bool numbers_judged;
    const char* stands;
  } cases[] = {
      {"a sure word lost to junk", {word(100, 0, 40, "Наименование", 0, 0.96)},
       {word(100, 0, 40, "Наимснование", 0, 0.97)}, false, "Наименование"},
      {"a barely sure word a much surer reading of its length reads otherwise",
       {word(100, 0, 40, "СННАА", 0, 0.86)}, {word(100, 0, 40, "синяя", 0, 0.97)}, false, "синяя"},
      {"a sure word in look-alike letters", {word(100, 0, 40, "Bymara", 0, 0.91)},
       {word(100, 0, 40, "Бумага", 0, 0.9)}, false, "Бумага"},
      {"a sure word split by the blank it ran over", {{{100, 0, 330, 40}, "Суммабез", 0.9, {1, 1, 0}}},
       {{{100, 0, 250, 40}, "Сумма", 0.95, {1, 1, 0}}, {{262, 0, 330, 40}, "без", 0.95, {1, 1, 0}}}, false,
       "Сумма без"},
      {"an unsure number a much surer word reads over", {word(100, 0, 40, "143.", 0, 0.4)},
       {word(100, 0, 40, "предоставить", 0, 0.93)}, false, "предоставить"},
      {"a Latin word read in Cyrillic letters", {word(100, 0, 40, "Google", 0, 0.8)},
       {word(100, 0, 40, "Сооа1е", 0, 0.9)}, false, "Google"},
      {"an initial read as a T and a bar, read in Cyrillic letters", {word(100, 0, 40, "TI.", 0, 0.84)},
       {word(100, 0, 40, "П.", 0, 0.81)}, false, "П."},
      {"a Latin word whose bar after its T the fresh reading lost", {word(100, 0, 40, "TIME", 0, 0.8)},
       {word(100, 0, 40, "ТМЕ", 0, 0.9)}, false, "TIME"},
      {"an unsure Latin word read in Cyrillic letters", {word(100, 0, 40, "ps", 0, 0.5)},
       {word(100, 0, 40, "И.", 0, 0.93)}, false, "И."},
      {"Cyrillic letters read as their Latin look-alikes", {word(100, 0, 40, "нет", 0, 0.5)},
       {word(100, 0, 40, "het", 0, 0.9)}, false, "het"},
      {"a letter in a date, judged by its column", {word(100, 0, 40, "28.08.2O26", 0, 0.88)},
       {word(100, 0, 40, "28.08.2026", 0, 0.9)}, true, "28.08.2026"},
      {"an unsure short word", {word(100, 0, 40, "шг", 0, 0.5)}, {word(100, 0, 40, "шт", 0, 0.9)}, false, "шт"},
      {"a word traded for a far less sure reading of its place", {word(100, 0, 40, "ИНН/КПП", 0, 0.7)},
       {word(100, 0, 40, "ИННКПП", 0, 0.32)}, false, "ИНН/КПП"},
      {"an unsure word read about as unsurely", {word(100, 0, 40, "ИННКПП", 0, 0.4)},
       {word(100, 0, 40, "ИНН/КПП", 0, 0.3)}, false, "ИНН/КПП"},
      {"two floor words under one fresh word", {word(100, 0, 40, "ИНН/", 0, 0.7), word(260, 0, 40, "КПП", 0, 0.7)},
       {{{100, 0, 410, 40}, "ИННКПП", 0.32, {1, 1, 0}}}, false, "ИННКПП"},
      {"a number whose group blank came back", {word(100, 0, 40, "2842,50", 0, 0.5)},
       {word(100, 0, 40, "2 842,50", 0, 0.9)}, false, "2 842,50"},
      {"a sure number read otherwise, unjudged", {word(100, 0, 40, "16900,00", 0, 0.9)},
       {word(100, 0, 40, "6 900,00", 0, 0.96)}, false, "16900,00"},
      {"an unsure number a much surer reading reads otherwise", {word(100, 0, 40, "16900,00", 0, 0.5)},
       {word(100, 0, 40, "6 900,00", 0, 0.96)}, false, "6 900,00"},
      {"an unsure number a little surer reading reads otherwise", {word(100, 0, 40, "16900,00", 0, 0.5)},
       {word(100, 0, 40, "6 900,00", 0, 0.6)}, false, "16900,00"},
      {"a sure number read otherwise, judged by its column", {word(100, 0, 40, "16900,00", 0, 0.91)},
       {word(100, 0, 40, "6 900,00", 0, 0.96)}, true, "6 900,00"},
      {"a number the fresh reading dropped", {word(100, 0, 40, "15", 0, 0.6), word(300, 0, 40, "шт", 0, 0.6)},
       {word(300, 0, 40, "шт", 0, 0.9)}, false, "шт 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(joined(_guarded_words(c.floor, c.fresh, c.numbers_judged)), c.stands);
  }
}

// A floor word the guard keeps stands on the fresh line it was read in, so
// that the line, spliced, keeps its words together in their order.
TEST(RereadGuard, AKeptWordStaysOnItsFreshLine) {
  const TessLinesWords page = page_of({{word(100, 0, 40, "Грузополучатель", 0, 0.9), word(300, 0, 40, "АО", 0, 0.9)},
                                       {word(100, 60, 100, "Невский", 1, 0.96), word(300, 60, 100, "пр.,", 1, 0.84),
                                        word(500, 60, 100, "д.", 1, 0.9)}});
  const std::vector<TessWord> fresh = {
      word(100, 0, 40, "Грузополучатель", 0, 0.93, FRESH_KEY_BASE), word(300, 0, 40, "АО", 0, 0.93, FRESH_KEY_BASE),
      word(100, 60, 100, "Невский", 1, 0.96, FRESH_KEY_BASE), word(300, 60, 100, "пр.", 1, 0.27, FRESH_KEY_BASE),
      word(500, 60, 100, "д.", 1, 0.9, FRESH_KEY_BASE)};
  const std::vector<TessWord> kept = _guarded_words(page.second, fresh, false);
  const TessLinesWords out = _splice_regions(page, {{cv::Rect(90, 0, 600, 100), kept, true}});
  EXPECT_EQ(texts(out.first), (std::vector<std::string>{"Грузополучатель АО", "Невский пр., д."}));
}

TEST(RereadSplice, ARegionsWordsTakeThePlaceOfThoseCentredInIt) {
  // A title over two halves of a signature block stays; a line read across
  // the halves keeps only its word outside them (a page number far right).
  const auto title = std::vector{word(800, 20, 50, "Подписи", 0)};
  const auto across =
      std::vector{word(100, 150, 180, "Директор", 1), word(1700, 135, 200, "ыы", 1), word(2600, 150, 180, "3", 1)};
  const auto page = page_of({title, across});
  const cv::Rect left(92, 92, 366, 176), right(1692, 82, 366, 186);
  const std::vector<RegionWords> verdicts{
      {left,
       {word(100, 150, 180, "Директор", 0, 0.9, FRESH_KEY_BASE), word(300, 150, 180, "Петров", 0, 0.9, FRESH_KEY_BASE)},
       true},
      {right,
       {word(1700, 140, 170, "Директор", 0, 0.9, FRESH_KEY_BASE + 1),
        word(1900, 140, 170, "Смирнов", 0, 0.9, FRESH_KEY_BASE + 1)},
       true}};
  const auto out = _splice_regions(page, verdicts);
  EXPECT_EQ(texts(out.first), (std::vector<std::string>{"Подписи", "Директор Петров", "Директор Смирнов", "3"}));
  EXPECT_EQ(out.first[3].bbox, (BoxI{2600, 150, 2750, 180}));
  // Every line is numbered in turn and finds its words again; an untouched
  // line keeps its record.
  const LineWords lw(out.second);
  for (size_t i = 0; i < out.first.size(); ++i) {
    EXPECT_EQ(out.first[i].seq, static_cast<int>(i));
    EXPECT_TRUE(lw.of(out.first[i])) << out.first[i].text;
  }
  EXPECT_EQ(out.first[0].bbox, page.first[0].bbox);

  // A word read again within its line stays on that line, in its place.
  const auto row = std::vector{word(100, 300, 340, "Картридж", 2), word(300, 300, 340, "Bymara", 2),
                               word(500, 300, 340, "шт", 2)};
  const auto one = _splice_regions(page_of({row}),
                                   {{cv::Rect(300, 300, 150, 40), {word(300, 300, 340, "Бумага", 0, 0.9, FRESH_KEY_BASE)}}});
  EXPECT_EQ(texts(one.first), (std::vector<std::string>{"Картридж Бумага шт"}));

  // A word the page read across two lines (its box centred below the line)
  // goes with the fresh word over it; a sure word a fresh piece of it barely
  // covers stays.
  const auto torn = std::vector{TessWord{{100, 400, 250, 460}, "у", 0.3, {1, 1, 3}},
                                TessWord{{300, 400, 400, 425}, "работ", 0.96, {1, 1, 3}}};
  const auto mended = _splice_regions(
      page_of({torn}), {{cv::Rect(110, 400, 40, 26),
                         {TessWord{{110, 402, 250, 424}, "услуги,", 0.95, {FRESH_KEY_BASE, 1, 0}}}},
                        {cv::Rect(385, 400, 100, 26),
                         {TessWord{{385, 402, 400, 424}, "т", 0.9, {FRESH_KEY_BASE + 1, 1, 0}},
                          TessWord{{410, 402, 480, 424}, "принял", 0.95, {FRESH_KEY_BASE + 1, 1, 0}}}}});
  std::string all;
  for (const auto& w : mended.second) all += w.text + " ";
  EXPECT_EQ(all, "услуги, работ т принял ");
}

TEST(RereadLang, ARegionIsReadInThePagesOwnScriptAlone) {
  auto page = [](const std::string& w, int n, const std::string& other, int m) {
    std::vector<TessWord> ws;
    for (int i = 0; i < n; ++i) ws.push_back(word(0, 0, 10, w, 0));
    for (int i = 0; i < m; ++i) ws.push_back(word(0, 0, 10, other, 0));
    return ws;
  };
  EXPECT_EQ(reread_lang(page("счёт", 30, "USB", 3), "rus+eng"), "rus");
  EXPECT_EQ(reread_lang(page("invoice", 30, "счёт", 2), "rus+eng"), "eng");
  EXPECT_EQ(reread_lang(page("счёт", 15, "invoice", 15), "rus+eng"), "rus+eng");
  EXPECT_EQ(reread_lang(page("счёт", 5, "USB", 1), "rus+eng"), "rus+eng");  // too few words to tell
  EXPECT_EQ(reread_lang(page("счёт", 30, "USB", 3), "eng"), "eng");
  EXPECT_EQ(reread_lang(page("счёт", 30, "", 0), "rus"), "rus");
}

// Pictures of several regions, each at its own scale, are read in one run and
// their words come back in page pixels, each to its own request.
TEST(RereadBatch, AllRegionsOfAPageAreReadInOneRun) {
  testing::TextCanvas canvas(1600, 600);
  canvas.draw("Картридж", 100, 100, 42);
  canvas.draw("2 842,50", 900, 100, 42);
  canvas.draw("Степлер настольный", 100, 400, 42);
  cv::Mat grey;
  cv::cvtColor(canvas.image(), grey, cv::COLOR_RGB2GRAY);
  const std::vector<cv::Rect> regions{{90, 50, 300, 70}, {890, 50, 260, 70}, {90, 350, 600, 70}};
  std::vector<RereadRequest> requests;
  for (size_t i = 0; i < regions.size(); ++i)
    requests.push_back({RereadKind::unread, regions[i], grey(regions[i]), i == 1 ? 1.5 : 1.0});
  const auto memo = std::make_shared<RunMemo>();
  const RunMemoScope scope(memo);
  std::vector<std::optional<std::vector<TessWord>>> read;
  try {
    read = read_requests(requests, "rus", 300);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable Tesseract: " << e.what();
  }
  EXPECT_EQ(memo->runs(), 1);
  ASSERT_EQ(read.size(), 3u);
  const char* want[] = {"Картридж", "2 842,50", "Степлер настольный"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(read[i]) << i;
    EXPECT_EQ(joined(*read[i]), want[i]);
    for (const TessWord& w : *read[i]) {
      const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
      EXPECT_TRUE(regions[i].contains(cv::Point(static_cast<int>(cx), static_cast<int>(cy)))) << w.text;
      EXPECT_EQ(w.key[0], FRESH_KEY_BASE + static_cast<int>(i));
    }
  }
}

// Small type's crops enlarged (a form's cells) and words of the same type
// asked at their own size share a run: the words are read all the same,
// not taken for specks beside letters twice their size.
TEST(RereadBatch, WordsBesideEnlargedCropsAreRead) {
  const std::vector<std::string> cells{"3600,00", "796", "1680,00", "20%", "643", "2160,00"};
  const std::vector<std::string> words{"Бумага", "офисная", "регистратор"};
  testing::TextCanvas canvas(1400, 80 * static_cast<int>(cells.size() + words.size()) + 100);
  std::vector<RereadRequest> requests;
  cv::Mat grey;
  std::vector<cv::Rect> regions;
  int y = 60;
  for (const auto& t : cells) canvas.draw(t, 100, y, 24), regions.emplace_back(94, y - 22, 140, 30), y += 80;
  for (const auto& t : words) {
    canvas.draw(t, 100, y, 24);
    regions.emplace_back(99, y - 19, canvas.measure(t, 24) + 2, 25);
    y += 80;
  }
  cv::cvtColor(canvas.image(), grey, cv::COLOR_RGB2GRAY);
  for (size_t i = 0; i < regions.size(); ++i)
    requests.push_back({i < cells.size() ? RereadKind::cell : RereadKind::lookalike, regions[i], grey(regions[i]),
                        i < cells.size() ? 2.5 : 1.0});
  std::vector<std::optional<std::vector<TessWord>>> read;
  try {
    read = read_requests(requests, "rus", 300);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable Tesseract: " << e.what();
  }
  ASSERT_EQ(read.size(), regions.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const auto& got = read[cells.size() + i];
    ASSERT_TRUE(got) << words[i];
    EXPECT_EQ(joined(*got), words[i]);
  }
}

// A region reads the same words, in the same boxes and as surely, whatever is
// read with it in doubt of its script, in another language or asked for a
// stack of its own: those are stacks of their own, each a page of the run,
// and one run reads every stack of a language. A reading that moved with
// them would let asking for the words in doubt, or for a row of unread ink
// beside a line read again, change another step's verdicts.
TEST(RereadBatch, ARegionReadsTheSameWordsBesideStacksOfOtherLanguagesAndWordsInDoubt) {
  testing::TextCanvas canvas(1600, 800);
  canvas.draw("ул. Садовая, д. 12, пр., кв. 4", 100, 100, 30);
  canvas.draw("СЧЁТ-ФАКТУРА", 100, 260, 72);
  canvas.draw("1 234,50", 100, 400, 20);
  canvas.draw("ООО", 100, 560, 30);
  canvas.draw("Invoice", 100, 700, 30);
  cv::Mat grey;
  cv::cvtColor(canvas.image(), grey, cv::COLOR_RGB2GRAY);
  auto ask = [&](RereadKind kind, cv::Rect r, double scale = 1.0, std::string lang = {}) {
    return RereadRequest{kind, r, grey(r), scale, std::move(lang)};
  };
  const RereadRequest line = ask(RereadKind::unsure_line, {90, 60, 700, 56});
  const RereadRequest doubt = ask(RereadKind::script_word, {95, 530, 90, 40});
  const RereadRequest doubt_eng = ask(RereadKind::script_word, {95, 530, 90, 40}, 1.0, "eng");
  const RereadRequest latin = ask(RereadKind::latin_line, {90, 665, 300, 50}, 1.0, "eng");
  RereadRequest row = ask(RereadKind::unread, {90, 240, 800, 110});
  row.own_stack = true;
  const struct {
    const char* name;
    std::vector<RereadRequest> requests;
    std::vector<size_t> at;  // the places of the line and of the word in doubt among them
    int runs;
  } cases[] = {
      {"alone", {line, doubt}, {0, 1}, 1},
      {"beside the word's English reading", {doubt_eng, line, doubt}, {1, 2}, 2},
      {"beside a region read in English", {latin, doubt, line}, {2, 1}, 2},
      {"beside a row read in a stack of its own", {line, row, doubt}, {0, 2}, 1},
  };
  std::vector<std::vector<TessWord>> first;
  for (const auto& c : cases) {
    const auto memo = std::make_shared<RunMemo>();
    const RunMemoScope scope(memo);
    std::vector<std::optional<std::vector<TessWord>>> read;
    try {
      read = read_requests(c.requests, "rus", 300);
    } catch (const std::exception& e) {
      GTEST_SKIP() << "no usable Tesseract: " << e.what();
    }
    EXPECT_EQ(memo->runs(), c.runs) << c.name;
    ASSERT_EQ(read.size(), c.requests.size()) << c.name;
    for (size_t j = 0; j < c.at.size(); ++j) {
      ASSERT_TRUE(read[c.at[j]]) << c.name;
      const std::vector<TessWord>& got = *read[c.at[j]];
      ASSERT_FALSE(got.empty()) << c.name;
      if (first.size() <= j) {
        first.push_back(got);
        continue;
      }
      ASSERT_EQ(got.size(), first[j].size()) << c.name << ": " << joined(got) << " / " << joined(first[j]);
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, first[j][i].text) << c.name;
        EXPECT_EQ(got[i].box, first[j][i].box) << c.name << " " << got[i].text;
        EXPECT_DOUBLE_EQ(got[i].score, first[j][i].score) << c.name << " " << got[i].text;
      }
    }
  }
}

}  // namespace
}  // namespace orvanta::pagemind
