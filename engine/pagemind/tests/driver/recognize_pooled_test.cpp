// recognize_layout with pages on the page pool. The pool's size is fixed when
// the engine loads, so the pooled cases run in a child of this test program
// started with ORVANTA_PAGE_SLOTS=3 (and ORVANTA_PAGE_THREADS=2, so each page
// also runs its detection, Tesseract pass and graphics probe on its own two
// threads).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <set>

#include <opencv2/imgproc.hpp>

#include "driver/page_pool.hpp"
#include "driver/recognize_layout.hpp"
#include "orvanta/docbase/process.hpp"
#include "test_document.hpp"

namespace fs = std::filesystem;

namespace orvanta::pagemind::testing {
namespace {

struct Cancelled {};

std::string four_page_pdf() {
  // Kept in a folder removed when the tests end.
  static const docbase::TempDir dir("orvanta_pooled");
  static const std::string path = [] {
    const fs::path p = dir.path() / "four_pages.pdf";
    // A mark on each page: a blank one would need no Tesseract pass at all.
    cv::Mat page(500, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::rectangle(page, {60, 60}, {340, 80}, {0, 0, 0}, cv::FILLED);
    write_bytes(p, scanned_pdf({page, page, page, page}));
    return p.string();
  }();
  return path;
}

// A stand-in for the tesseract program: the graphics probe (hOCR) reports one
// image block at (200, 300)-(600, 700) and counts its runs; every other run
// reads no word.
struct ProbeOnlyTesseract {
  docbase::TempDir dir{"probe-tess"};
  std::string saved = docbase::tesseract_cmd();
  ProbeOnlyTesseract() {
    const fs::path p = dir.path() / "tesseract";
    std::ofstream(p) << "#!/bin/sh\n"
                        "case \"$*\" in *tessedit_create_hocr=1*)\n"
                        "  echo probe >> '" << (dir.path() / "probes").string() << "'\n"
                        "  printf \"<div class='ocr_photo' id='b' title=\\\"bbox 200 300 600 700\\\"></div>\" > \"$2.hocr\";;\n"
                        "*) printf 'level\\tpage_num\\tblock_num\\tpar_num\\tline_num\\tword_num\\tleft\\ttop"
                        "\\twidth\\theight\\tconf\\ttext\\n';;\n"
                        "esac\n";
    fs::permissions(p, fs::perms::owner_all);
    docbase::set_tesseract_cmd(p.string());
    setenv("ORVANTA_PROBE_TESSDATA", "", 1);
  }
  ~ProbeOnlyTesseract() {
    docbase::set_tesseract_cmd(saved);
    unsetenv("ORVANTA_PROBE_TESSDATA");
  }
  int probes() const {
    std::ifstream in(dir.path() / "probes");
    int n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
  }
};

// One page with a drawing where the probe reports its block: the pictures of
// the page that came back, and the probe's runs.
std::vector<std::shared_ptr<Picture>> pictures_of_probed_page(int* probes) {
  cv::Mat page(1000, 800, CV_8UC3, cv::Scalar(255, 255, 255));
  // A light cross-hatched engraving where the probe reports its block (lines
  // of one direction only are deskewed level and look like lines of type to
  // the look that spares text pages the probe).
  for (int y = 300; y + 40 < 700; y += 8) {
    cv::line(page, {200, y}, {599, y + 40}, cv::Scalar(200, 200, 200), 3);
    cv::line(page, {200, y + 40}, {599, y}, cv::Scalar(200, 200, 200), 3);
  }
  const fs::path pdf = fs::temp_directory_path() / ("orvanta_probed_" + std::to_string(::getpid()) + ".pdf");
  write_bytes(pdf, scanned_pdf({page}));
  ProbeOnlyTesseract tess;
  const auto pages = recognize_layout(pdf.string(), {});
  fs::remove(pdf);
  *probes = tess.probes();
  std::vector<std::shared_ptr<Picture>> out;
  for (const auto& p : pages)
    for (const auto& e : p.elements)
      if (auto pic = element_as<Picture>(e)) out.push_back(pic);
  return out;
}

void expect_the_probes_picture() {
  int probes = 0;
  const auto pics = pictures_of_probed_page(&probes);
  EXPECT_EQ(probes, 1);  // one probe a page, pooled or not
  ASSERT_EQ(pics.size(), 1u);  // the drawing, once
  EXPECT_NEAR(pics[0]->left, 200, 25);
  EXPECT_NEAR(pics[0]->top, 300, 25);
  EXPECT_NEAR(pics[0]->right(), 600, 25);
  EXPECT_NEAR(pics[0]->bottom(), 700, 25);
}

TEST(RecognizeLayoutProbe, TheProbesBlockBecomesThePagesPicture) {
  expect_the_probes_picture();
}

TEST(RecognizeLayoutPooledChild, TheProbeOnThePagesOwnThreadsGivesThePicture) {
  if (page_slots() < 2) GTEST_SKIP() << "runs with ORVANTA_PAGE_SLOTS above 1";
  expect_the_probes_picture();
}

TEST(RecognizeLayoutPooled, PagesOnThePoolInAChildProcess) {
  docbase::RunOptions ro;
  ro.env = {{"ORVANTA_PAGE_SLOTS", "3"}, {"ORVANTA_PAGE_THREADS", "2"}};
  const auto self = fs::canonical("/proc/self/exe").string();
  const auto r = docbase::run_process({self, "--gtest_filter=RecognizeLayoutPooledChild.*"}, ro);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 4 tests"), std::string::npos) << r.out;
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

// A stand-in for the tesseract program whose first page pass stalls until
// the test lets it go (or, should the test never do so, a minute has passed);
// every other run reads no word at once.
struct StallingTesseract {
  docbase::TempDir dir{"stall-tess"};
  std::string saved = docbase::tesseract_cmd();
  fs::path release = dir.path() / "release";
  StallingTesseract() {
    const fs::path p = dir.path() / "tesseract";
    const std::string first = (dir.path() / "first").string();
    std::ofstream(p) << "#!/bin/sh\n"
                        "case \"$*\" in *tsv*)\n"
                        "  if mkdir '" << first << "' 2>/dev/null; then\n"
                        "    i=0; while [ ! -e '" << release.string() << "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                        "  fi;;\n"
                        "esac\n"
                        "printf 'level\\tpage_num\\tblock_num\\tpar_num\\tline_num\\tword_num\\tleft\\ttop"
                        "\\twidth\\theight\\tconf\\ttext\\n'\n";
    fs::permissions(p, fs::perms::owner_all);
    docbase::set_tesseract_cmd(p.string());
  }
  ~StallingTesseract() { docbase::set_tesseract_cmd(saved); }
};

TEST(RecognizeLayoutPooledChild, AStalledPageHoldsNoOtherPage) {
  if (page_slots() < 2) GTEST_SKIP() << "runs with ORVANTA_PAGE_SLOTS above 1";
  StallingTesseract tess;
  std::mutex mu;
  std::vector<int> finished;
  bool released_by_us = false;
  RecognizeOptions o;
  o.on_page = [&](int i, const LayoutPage&) {
    std::lock_guard lk(mu);
    finished.push_back(i);
    // Three pages done while the fourth still waits in its Tesseract run:
    // only then is the stalled run let go.
    if (finished.size() == 3 && !fs::exists(tess.release)) {
      std::ofstream(tess.release) << "go";
      released_by_us = true;
    }
  };
  const auto pages = recognize_layout(four_page_pdf(), o);
  EXPECT_EQ(pages.size(), 4u);
  EXPECT_TRUE(released_by_us) << "the other pages waited for the stalled one";
  EXPECT_EQ(finished.size(), 4u);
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
