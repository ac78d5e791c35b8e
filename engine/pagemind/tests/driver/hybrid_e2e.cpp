// recognize_layout end to end with the hybrid engine: the available
// recogniser is placed as models/eslav beside this program, so the neural
// line detector gives the line boxes and Tesseract the text.
#include <gtest/gtest.h>

#include "e2e_checks.hpp"
#include "orvanta/neuroread/neuroread.hpp"

namespace orvanta::pagemind::testing {
namespace {

TEST(RecognizeLayoutHybrid, SixPageScannedPdf) {
  ASSERT_TRUE(neuroread::is_available()) << "the neural engine must be usable beside this program";
  const DocumentRun run = run_document("hybrid");
  check_document(run, /*neural=*/true);
}

}  // namespace
}  // namespace orvanta::pagemind::testing
