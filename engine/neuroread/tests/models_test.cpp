#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "engine.hpp"
#include "lines.hpp"
#include "orvanta/layout/library_loader.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/neuroread/neuroread.hpp"
#include "setup.hpp"
#include "text_page.hpp"

namespace fs = std::filesystem;
namespace nr = orvanta::neuroread;
using nr::testing::sample_lines;
using nr::testing::text_line;
using nr::testing::text_page;

namespace {

fs::path bin_dir() {
  const char* dir = std::getenv("ORVANTA_BIN_DIR");
  return dir ? fs::path(dir) : fs::path();
}

bool runtime_installed() {
  return fs::exists(bin_dir() / "neuroread-runner" / "node_modules" / "onnxruntime-node" / "package.json");
}

#define REQUIRE_RUNTIME()                                                                   \
  do {                                                                                      \
    if (!runtime_installed()) GTEST_SKIP() << "third_party/node/node_modules is not installed"; \
    ASSERT_TRUE(nr::testing::have_font());                                                  \
  } while (0)

std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// The 20-line page, detected once for the tests that read it.
struct Page {
  cv::Mat image;
  nr::DetResult det;
};
const Page& page() {
  static Page p = [] {
    Page q;
    q.image = text_page(sample_lines());
    q.det = nr::detect(q.image);
    return q;
  }();
  return p;
}

}  // namespace

TEST(NeuralEngine, AvailableWithTheTestRecogniser) {
  REQUIRE_RUNTIME();
  EXPECT_TRUE(nr::is_available());
  EXPECT_EQ(nr::detail::MODELS_DIR, fs::canonical("/proc/self/exe").parent_path() / "models" / "eslav");
}

TEST(NeuralEngine, DetectsEveryLineOfA300DpiPage) {
  REQUIRE_RUNTIME();
  const auto& p = page();
  EXPECT_NEAR(static_cast<double>(p.det.size()), 20.0, 2.0);
  ASSERT_EQ(p.det.polys.size(), p.det.size());
  ASSERT_EQ(p.det._dt_boxes.size(), p.det.size());
  for (size_t i = 0; i < p.det.size(); ++i) {
    const auto& b = p.det.boxes[i];
    EXPECT_LT(b[0], b[2]);
    EXPECT_LT(b[1], b[3]);
    EXPECT_LE(b[2], p.image.cols - 1);
    EXPECT_LE(b[3], p.image.rows - 1);
    if (i > 0) {
      EXPECT_GT(b[1], p.det.boxes[i - 1][1]) << "lines come top to bottom";
    }
  }
}

TEST(NeuralEngine, RecognisesChosenLines) {
  REQUIRE_RUNTIME();
  const auto& p = page();
  ASSERT_EQ(p.det.size(), 20u);
  std::vector<int> all(20);
  for (int i = 0; i < 20; ++i) all[static_cast<size_t>(i)] = i;
  const auto texts = nr::recognize(p.det, all);
  int exact = 0;
  for (const auto& [i, ts] : texts) {
    const std::string want = sample_lines()[static_cast<size_t>(i)];
    std::cout << i << ": " << ts.first << " (" << ts.second << ")\n";
    exact += squeeze(ts.first) == squeeze(want);
    EXPECT_GE(ts.second, nr::MIN_TEXT_SCORE);
  }
  EXPECT_GE(exact, 18);
}
