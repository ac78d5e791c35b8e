// recognize_layout with pages on the page pool. The pool's size is fixed when
// the engine loads, so the pooled cases run in a child of this test program
// started with ORVANTA_PAGE_SLOTS=3 (and ORVANTA_PAGE_THREADS=2, so each page
// also runs its detection and Tesseract pass on its own two threads).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include "driver/page_pool.hpp"
#include "driver/recognize_layout.hpp"
#include "orvanta/docbase/process.hpp"
#include "test_document.hpp"

namespace fs = std::filesystem;

namespace orvanta::pagemind::testing {
namespace {

struct Cancelled {};

std::string four_page_pdf() {
  static const std::string path = [] {
    const fs::path p = fs::temp_directory_path() / ("orvanta_pooled_" + std::to_string(::getpid()) + ".pdf");
    cv::Mat blank(500, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    write_bytes(p, scanned_pdf({blank, blank, blank, blank}));
    return p.string();
  }();
  return path;
}

TEST(RecognizeLayoutPooled, PagesOnThePoolInAChildProcess) {
  docbase::RunOptions ro;
  ro.env = {{"ORVANTA_PAGE_SLOTS", "3"}, {"ORVANTA_PAGE_THREADS", "2"}};
  const auto self = fs::canonical("/proc/self/exe").string();
  const auto r = docbase::run_process({self, "--gtest_filter=RecognizeLayoutPooledChild.*"}, ro);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 2 tests"), std::string::npos) << r.out;
}

TEST(RecognizeLayoutPooledChild, PagesComeBackInOrderWithOneProgressEach) {
  if (page_slots() < 2) GTEST_SKIP() << "runs with ORVANTA_PAGE_SLOTS above 1";
  std::mutex mu;
  std::vector<int> progress;
  std::set<int> on_page;
  RecognizeOptions o;
  o.progress = [&](int i, int n) {
    EXPECT_EQ(n, 4);
    progress.push_back(i);  // calls come one at a time
  };
  o.on_page = [&](int i, const LayoutPage& p) {
    std::lock_guard lk(mu);
    EXPECT_EQ(p.page_number, i + 1);
    on_page.insert(i);
  };
  const auto pages = recognize_layout(four_page_pdf(), o);
  ASSERT_EQ(pages.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pages[static_cast<size_t>(i)].page_number, i + 1);
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(on_page, (std::set<int>{0, 1, 2, 3}));
}

TEST(RecognizeLayoutPooledChild, ACancelOrAFailureEndsTheCallAndLeavesThePoolUsable) {
  if (page_slots() < 2) GTEST_SKIP() << "runs with ORVANTA_PAGE_SLOTS above 1";
  RecognizeOptions o;
  o.on_page = [](int, const LayoutPage&) { throw Cancelled{}; };
  EXPECT_THROW(recognize_layout(four_page_pdf(), o), Cancelled);
  {  // a page failing on a pool thread raises on the caller's
    const std::string saved = docbase::tesseract_cmd();
    docbase::set_tesseract_cmd("/nonexistent/tesseract");
    EXPECT_ANY_THROW(recognize_layout(four_page_pdf(), {}));
    docbase::set_tesseract_cmd(saved);
  }
  // Every page permit came back (withdrawn pages' too): a full run still
  // finds a permit for each page.
  const auto pages = recognize_layout(four_page_pdf(), {});
  EXPECT_EQ(pages.size(), 4u);
}

}  // namespace
}  // namespace orvanta::pagemind::testing
