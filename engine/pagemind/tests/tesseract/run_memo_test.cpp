// The page's memo of Tesseract runs: an equal picture with equal arguments is
// read once; anything that differs is read again; failures are not kept.
#include <gtest/gtest.h>

#include <thread>

#include "support.hpp"
#include "tesseract/run_memo.hpp"
#include "tesseract/runner.hpp"

namespace orvanta::pagemind {
namespace {

using testing::TesseractCmdGuard;
using testing::write_script;

// A stand-in program that counts its runs in a file and answers one word; it
// fails while the file `fail` exists beside the counter.
struct CountingTesseract {
  docbase::TempDir dir;
  std::filesystem::path count = dir.path() / "runs.txt";
  std::filesystem::path fail = dir.path() / "fail";
  TesseractCmdGuard guard{write_script(dir.path(), "fake-tess",
                                       "echo run >> '" + count.string() + "'\n[ -e '" + fail.string() +
                                           "' ] && exit 3\nprintf 'level\\tpage_num\\tblock_num\\tpar_num\\t"
                                           "line_num\\tword_num\\tleft\\ttop\\twidth\\theight\\tconf\\ttext\\n"
                                           "5\\t1\\t1\\t1\\t1\\t1\\t1\\t2\\t3\\t4\\t91.5\\tслово\\n'")
                              .string()};
  int runs() const {
    std::ifstream in(count);
    int n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
  }
};

cv::Mat page(int shade = 255) { return cv::Mat(30, 40, CV_8UC3, cv::Scalar(shade, shade, shade)); }

std::vector<TsvRow> read(const cv::Mat& im, const std::string& lang = "rus") {
  return tesseract_tsv(im, lang, {"--dpi", "300"}, STEP_LINES_WORDS);
}

TEST(RunMemo, EqualRunsOnOnePageAreMadeOnce) {
  CountingTesseract tess;
  auto memo = std::make_shared<RunMemo>();
  const RunMemoScope scope(memo);
  const auto first = read(page());
  const cv::Mat copy = page().clone();
  const auto second = read(copy);  // another buffer, the same pixels
  EXPECT_EQ(tess.runs(), 1);
  ASSERT_EQ(second.size(), first.size());
  EXPECT_EQ(second[0].text, "слово");

  cv::Mat changed = page();
  changed.at<cv::Vec3b>(29, 39) = cv::Vec3b(254, 255, 255);  // one pixel
  read(changed);
  read(page(), "rus+eng");                                    // other options
  read(page()(cv::Rect(0, 0, 40, 29)));                       // other size
  EXPECT_EQ(tess.runs(), 4);
  EXPECT_EQ(memo->runs(), 4);
  EXPECT_EQ(memo->hits(), 1);
}

TEST(RunMemo, NoSharingOutsideAPageAndNoKeptFailures) {
  CountingTesseract tess;
  read(page());
  read(page());
  EXPECT_EQ(tess.runs(), 2);

  const RunMemoScope scope(std::make_shared<RunMemo>());
  std::ofstream(tess.fail) << "x";
  EXPECT_THROW(read(page()), TesseractError);
  std::filesystem::remove(tess.fail);
  EXPECT_EQ(read(page()).size(), 1u);  // run again, not the kept failure
  EXPECT_EQ(tess.runs(), 4);
}

TEST(RunMemo, PoolThreadsOfOnePageShareTheMemo) {
  CountingTesseract tess;
  auto memo = std::make_shared<RunMemo>();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([memo] {
      const RunMemoScope scope(memo);
      read(page());
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(tess.runs(), 1);
  EXPECT_EQ(memo->hits(), 3);
  EXPECT_EQ(current_run_memo(), nullptr);  // this thread never had one
}

}  // namespace
}  // namespace orvanta::pagemind
