// Office pages of the scan-like corpus recognised through the real entry with
// the Tesseract engine: ruled tables of numbers and a leave request
// photographed on unevenly lit paper.
#include <gtest/gtest.h>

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
  std::vector<std::string> rl;
  for (const auto& r : result_lines(p)) rl.push_back(r.text);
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

}  // namespace
}  // namespace orvanta::pagemind
