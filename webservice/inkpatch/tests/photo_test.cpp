// New text on phone photos of the scan-like corpus: a retyped word's letters
// as high as its neighbours' and on their baseline, on paper as light as the
// paper around it, and its regular line not taken for bold, whatever the perspective, the light across the sheet, the
// faded ink and the JPEG did to the line.
#include <gtest/gtest.h>

#include "photo_page.hpp"

TEST(PhotoPage, RetypedWordMatchesItsNeighbours) {
  const auto pages = photo_page::corpus_scans();
  for (const char* name : {"contract", "lease"}) {
    const auto it = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.name == name; });
    ASSERT_NE(it, pages.end()) << name;
    const auto lines = photo_page::candidates(*it, 3);
    ASSERT_GE(lines.size(), 2u) << name;
    for (const auto& look : photo_page::looks()) {
      if (look.stray == 0) continue;  // the scan itself: the benchmark's reference row
      const photo_page::Photo ph = photo_page::photograph(*it, look);
      int measured = 0;
      for (const auto& [li, wi] : lines) {
        const auto r = photo_page::retype(*it, ph, li, wi);
        // A line that OCR does not read on so faint a photo cannot be retyped.
        if (!r.ok) continue;
        ++measured;
        SCOPED_TRACE(std::string(name) + ", " + look.name + ": " + r.word + " -> " + r.with + " in «" + r.line + "»");
        EXPECT_NEAR(r.fresh_x / r.neighbours_x, 1.0, 0.05) << r.fresh_x << " against " << r.neighbours_x;
        EXPECT_NEAR(r.baseline_off, 0.0, 2.0);
        EXPECT_FALSE(r.markup_bold);  // running text, set regular
        EXPECT_NEAR(r.paper_step, 0.0, 4.0);  // no lighter or darker box around the word
      }
      EXPECT_GE(measured, 1) << name << ", " << look.name;
    }
  }
}

TEST(PhotoPage, RetypedWordMatchesItsNeighboursBetweenWholePixelSizes) {
  // Lines whose letters stand between two whole sizes of the hinted font:
  // hinting snaps the small letters' height to whole pixels, and the nearest
  // size drew the new word up to half a pixel off theirs, past 5 % of their
  // height where the measure erred the same way.
  struct Case {
    const char* page;
    const char* look;
    const char* word;
  } cases[] = {{"application", "scan as it is", "отпуск"},
               {"leave-request", "photo, strong perspective, very faded", "отдела"},
               {"prose", "photo, even light", "только"},
               {"report-3", "photo, dim corner, faded ink", "заменяет"}};
  const auto pages = photo_page::corpus_scans();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + ", " + c.look + ": " + c.word);
    const auto page = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.name == c.page; });
    ASSERT_NE(page, pages.end());
    const auto look = std::find_if(photo_page::looks().begin(), photo_page::looks().end(),
                                   [&](const auto& l) { return std::string(l.name) == c.look; });
    ASSERT_NE(look, photo_page::looks().end());
    const auto lines = photo_page::candidates(*page, 4);
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const auto& lw) {
      return orvanta::text::split_ws(page->lines[lw.first].text)[lw.second] == c.word;
    });
    ASSERT_NE(at, lines.end());
    const auto r = photo_page::retype(*page, photo_page::photograph(*page, *look), at->first, at->second);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_NEAR(r.fresh_x / r.neighbours_x, 1.0, 0.05) << r.fresh_x << " against " << r.neighbours_x;
    EXPECT_NEAR(r.baseline_off, 0.0, 2.0);
  }
}

TEST(PhotoPage, RegularLinesOfAPhotographedPageAreNotBold) {
  // The corpus's own phone photos, marked up whole: the lines the photo's
  // slant makes taller than their letters are weighed as the regular lines
  // they are, though the ends of their boxes reach over a bold heading, and
  // so is a word whose box Tesseract drew lower than its letters, while
  // the letter's title and the lease's section headings stay bold. A box is
  // the corpus line that shares the most words with it.
  const auto pages = photo_page::corpus_pages(true);
  for (const auto& [name, bold_kind] : {std::pair{"application-photo-1", "title"}, std::pair{"lease-photo-1", "heading"},
                                        std::pair{"lease-photo-2", "heading"}}) {
    SCOPED_TRACE(name);
    const auto page = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.name == name; });
    ASSERT_NE(page, pages.end());
    fixtures::TempDir tmp;
    const auto b = fixtures::inkpatch({"boxes", page->image.string(), (tmp.path / "m").string(), "0", "4096", "rus"});
    ASSERT_EQ(b.status, 0) << b.err;
    const auto markup = orvanta::inkpatch::Json::parse(fixtures::read_text(tmp.path / "m" / "p0.json"));
    int heads = 0;
    for (const auto& box : markup.at("boxes")) {
      const auto words = orvanta::text::split_ws(box.at("text").get<std::string>());
      const photo_page::CorpusLine* best = nullptr;
      size_t shared_most = 0;
      for (const auto& line : page->lines) {
        const auto theirs = orvanta::text::split_ws(line.text);
        const auto shared = static_cast<size_t>(std::count_if(words.begin(), words.end(), [&](const auto& w) {
          return std::find(theirs.begin(), theirs.end(), w) != theirs.end();
        }));
        if (shared > shared_most) shared_most = shared, best = &line;
      }
      if (!best) continue;
      if (best->kind == "body") {
        EXPECT_FALSE(box.at("b").get<bool>()) << box.at("text");
      } else if (best->kind == bold_kind) {
        ++heads;
        EXPECT_TRUE(box.at("b").get<bool>()) << box.at("text");
      }
    }
    EXPECT_GE(heads, 1);
  }
}

TEST(PhotoPage, TurnedDeskScansAreSizedAsPrinted) {
  // The corpus's 12-pt pages as the desk scanner turned them, by a degree
  // and by half of one: the body lines' letters are those of 12-pt type at
  // the scan's 300 dpi. Measured across the tilt with every ink pixel shared
  // between two rows, and with edges falling across the middle of rows,
  // their band came out half a pixel taller and the lines were marked up at
  // 12.2 pt, so that a retyped word stood 3 to 5 % taller than its neighbours.
  for (const char* name : {"report-1", "table"}) {
    SCOPED_TRACE(name);
    const auto page = photo_page::corpus_page(name, false);
    const auto markup = photo_page::corpus_markup(page);
    int body = 0, as_printed = 0;
    for (const auto& box : markup.at("boxes")) {
      const auto line = std::find_if(page.lines.begin(), page.lines.end(),
                                     [&](const auto& l) { return l.text == box.at("text").get<std::string>(); });
      if (line == page.lines.end() || line->kind != "body") continue;
      ++body;
      as_printed += std::abs(box.at("pt").get<double>() - 12.0) < 0.05;
    }
    ASSERT_GE(body, 5);
    EXPECT_GE(as_printed, body * 4 / 5) << as_printed << " of " << body << " body lines at 12 pt";
  }
}

TEST(PhotoPage, AFailedMeasureOfTheLettersDoesNotSizeTheLine) {
  // The contract's date line ends in a fragment of its own, "2026 г.": its
  // letters' band, of figures and one small letter, measured the letters at
  // 379 pixels in a box of 35, and the line was marked up at 91 pt. Nothing
  // on the page is set at over twice its body size.
  const auto markup = photo_page::corpus_markup(photo_page::corpus_page("contract", false));
  ASSERT_GE(markup.at("boxes").size(), 20u);
  const double body = photo_page::typical_pt(markup);
  for (const auto& box : markup.at("boxes"))
    EXPECT_LT(box.at("pt").get<double>(), 2 * body) << box.at("text") << " against " << body;
}
