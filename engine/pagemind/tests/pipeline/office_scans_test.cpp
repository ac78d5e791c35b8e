// Office pages of the scan-like corpus recognised through the real entry with
// the Tesseract engine: ruled tables of numbers and a leave request
// photographed on unevenly lit paper; and the expected lines of a signature
// block typed in two halves.
#include <gtest/gtest.h>

#include <algorithm>

#include "../support/page_measures.hpp"
#include "../support/recognised_corpus.hpp"
#include "../support/scan_corpus.hpp"

namespace orvanta::pagemind {
namespace {

using namespace testing;

// A close-up phone photo of a one-paragraph leave request, the sheet filling
// the frame under a dark vignette (its paper from about 200 grey down to 120,
// darker in the corners): every printed line comes back as printed, and
// nothing is read into the dark corners.
TEST(OfficeScans, LeaveRequestPhotographedInUnevenLightReadsWhole) {
  const CorpusPage& cp = scan_corpus().page("leave-request-photo");
  const LayoutPage& p = recognised("leave-request-photo");
  const std::vector<std::string> rl = printed_lines(p);
  EXPECT_LE(line_matched_cer(cp.lines, rl), 0.03) << result_text(p);
  std::vector<bool> found(cp.lines.size(), false);
  for (const auto& s : rl) {
    const int i = match_truth(cp.lines, s);
    if (i >= 0) found[static_cast<size_t>(i)] = true;
    else ADD_FAILURE() << "read beside the print: " << s;
  }
  for (size_t i = 0; i < cp.lines.size(); ++i) EXPECT_TRUE(found[i]) << "lost: " << cp.lines[i].text;
}

// Ruled tables of numbers as invoices and lesson plans print them (a narrow
// number column, prices with a thousands blank, dates, ten-digit tax numbers,
// section numbers such as 2.3), scanned upright and in landscape: every
// number cell comes back exactly as printed.
TEST(OfficeScans, NumbersOfRuledTablesReadExactly) {
  for (const char* name : {"invoice", "invoice-landscape", "lessons"}) {
    SCOPED_TRACE(name);
    const CorpusPage& cp = scan_corpus().page(name);
    ASSERT_FALSE(cp.numbers.empty());
    const LayoutPage& p = recognised(name);
    EXPECT_EQ(numbers_exact(cp.numbers, result_text(p)), static_cast<int>(cp.numbers.size())) << result_text(p);
  }
}

// Phone photos of a UPD form whose signature block stands in two halves, the
// right half a little higher or lower than the left: every line of both
// halves comes back as printed (its blanks aside), none read into a row of
// the other half.
TEST(OfficeScans, SignatureHalvesOfAPhotographedFormReadAsPrinted) {
  auto bare = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
    return text::join(text::split_ws(s), " ");
  };
  for (const char* name : {"upd-photo-1", "upd-photo-2"}) {
    SCOPED_TRACE(name);
    const CorpusPage& cp = scan_corpus().page(name);
    const LayoutPage& p = recognised(name);
    std::vector<std::string> got;
    for (const auto& r : result_lines(p))
      if (r.para) got.push_back(bare(r.text));
    const auto first = std::find_if(cp.lines.begin(), cp.lines.end(), [](const CorpusLine& l) {
      return l.text.starts_with("Товар (груз) передал");
    });
    ASSERT_NE(first, cp.lines.end());
    for (auto l = first; l != cp.lines.end(); ++l) {
      double best = 1.0;
      for (const auto& g : got) best = std::min(best, cer(bare(l->text), g));
      EXPECT_LE(best, 0.05) << l->text << "\n" << result_text(p);
    }
  }
}

// The act of services signs in two halves typed in a table without borders:
// its expected lines are a line for each half, so that the benches hold
// each half to its own edges, while the place and date row across the page
// stays one line. (The right half is found at its column's edge within a
// point and a half: a print that set it further in would leave the rows
// whole, and the benches would judge each row across both halves.)
TEST(OfficeScans, SignatureBlockWithoutRulesIsExpectedHalfByHalf) {
  const struct {
    const char* text;
    int pane;
  } expected[] = {{"Исполнитель:", 1},
                  {"Заказчик:", 2},
                  {"ООО «ТехноСервис»", 1},
                  {"ООО «Волжская логистика»", 2},
                  {"Генеральный директор", 1},
                  {"Директор", 2},
                  {"______________ Р. И. Гарипов", 1},
                  {"______________ Н. А. Кравец", 2},
                  {"г. Казань 31 марта 2026 г.", 0}};
  for (const char* name : {"services-act", "services-act-photo-1"}) {
    SCOPED_TRACE(name);
    const CorpusPage& cp = scan_corpus().page(name);
    for (const auto& e : expected) {
      const auto l = std::find_if(cp.lines.begin(), cp.lines.end(), [&](const CorpusLine& c) { return c.text == e.text; });
      ASSERT_NE(l, cp.lines.end()) << e.text;
      EXPECT_EQ(l->pane, e.pane) << e.text;
    }
  }
}

// Phone photos of forms, the table top dark around the sheet: neither the
// surround nor the sheet's edge along it comes back as a picture (a strip
// of it set beside the text pushed the form onto a second page).
TEST(OfficeScans, TheSurroundOfAPhotographedSheetIsNoPicture) {
  for (const char* name : {"upd-photo-1", "upd-photo-2"}) {
    SCOPED_TRACE(name);
    const LayoutPage& p = recognised(name);
    for (const auto& e : p.elements)
      if (auto pic = element_as<Picture>(e))
        ADD_FAILURE() << "picture at " << pic->left << "," << pic->top << " " << pic->width_px() << "x"
                      << pic->height_px();
  }
}

}  // namespace
}  // namespace orvanta::pagemind
