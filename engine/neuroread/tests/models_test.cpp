/*
 * Runs the real engine, with its Node.js runner and models, on rendered text and compares what it
 * reads with the text that was drawn. Each test first checks that the runtime is installed and
 * skips otherwise. Several tests share one detected page, while the others render their own images
 * or build a separate engine with a deliberately wrong file. Tests going through the public calls
 * use the process-wide engine, so its runner carries over from one test to the next.
 */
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

// An unset variable gives an empty path, and the runtime check then looks relative to the working
// directory.
fs::path bin_dir() {
  const char* dir = std::getenv("ORVANTA_BIN_DIR");
  return dir ? fs::path(dir) : fs::path();
}

bool runtime_installed() {
  return fs::exists(bin_dir() / "neuroread-runner" / "node_modules" / "onnxruntime-node" / "package.json");
}

// GTEST_SKIP and ASSERT_TRUE work by returning from the enclosing function, so this must be
// expanded directly in a test body; inside a helper it would only leave the helper. A missing
// runtime skips the test, but a missing font fails it.
#define REQUIRE_RUNTIME()                                                                   \
  do {                                                                                      \
    if (!runtime_installed()) GTEST_SKIP() << "third_party/node/node_modules is not installed"; \
    ASSERT_TRUE(nr::testing::have_font());                                                  \
  } while (0)

// Drops spaces before comparing, so a wrongly placed or lost word gap does not count as a reading
// error.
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
// Detection runs on the first call, so REQUIRE_RUNTIME() has to come before it. If detect()
// throws, the static stays uninitialised and the next test to call this tries again. Callers share
// the result and get it as const.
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
  // Between 18 and 22 boxes pass, which leaves room for a line that is split or missed. The tests
  // that match boxes to lines by index demand exactly 20.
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
  // Results are keyed by line index and hold the text and its score. A line that was left out
  // simply adds nothing to the count, so up to two lines may be missing or misread.
  for (const auto& [i, ts] : texts) {
    const std::string want = sample_lines()[static_cast<size_t>(i)];
    exact += squeeze(ts.first) == squeeze(want);
    EXPECT_GE(ts.second, nr::MIN_TEXT_SCORE);
  }
  EXPECT_GE(exact, 18);
}

TEST(NeuralEngine, BoxesAreInSourcePixelsOverTheirLines) {
  REQUIRE_RUNTIME();
  const auto& p = page();
  ASSERT_EQ(p.det.size(), 20u);
  // The page (2480 x 3508) was scaled down for detection; the boxes are not.
  const int top = p.image.rows / 10, pitch = (p.image.rows - 2 * top) / 20;
  for (size_t i = 0; i < 20; ++i) {
    const int baseline = top + static_cast<int>(i) * pitch + 50;
    const auto& b = p.det.boxes[i];
    EXPECT_LT(b[1], baseline - 20) << i;
    EXPECT_GT(b[3], baseline) << i;
    EXPECT_NEAR(b[0], p.image.cols / 10, 15) << i;
  }
  EXPECT_LT(std::max(p.det._img.cols, p.det._img.rows), std::max(p.image.cols, p.image.rows));
}

TEST(NeuralEngine, RecognizeReadsOnlyValidIndicesOnceEach) {
  REQUIRE_RUNTIME();
  const auto& p = page();
  ASSERT_GE(p.det.size(), 4u);
  const auto twice = nr::recognize(p.det, {3, 3});
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(squeeze(twice.at(3).first), squeeze(sample_lines()[3]));
  // These are the nearest indices outside the valid range on either side; both are ignored without
  // an error.
  EXPECT_TRUE(nr::recognize(p.det, {-1, static_cast<int>(p.det.size())}).empty());
  const auto some = nr::recognize(p.det, {1, 99, 0});
  EXPECT_EQ(some.size(), 2u);
  EXPECT_TRUE(some.count(0) && some.count(1));
}

TEST(NeuralEngine, BlankAndTinyImagesHaveNoLines) {
  REQUIRE_RUNTIME();
  // The images cover one, three and four channels, and sizes down to a single pixel. Finding no
  // lines is a normal result: _img is still filled, and recognize() accepts the indices and
  // returns nothing.
  for (const cv::Mat& img : {cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0)), cv::Mat(600, 400, CV_8UC1, cv::Scalar(255)),
                             cv::Mat(3, 900, CV_8UC4, cv::Scalar::all(255))}) {
    const nr::DetResult det = nr::detect(img);
    EXPECT_EQ(det.size(), 0u);
    EXPECT_TRUE(det.polys.empty());
    EXPECT_TRUE(det._dt_boxes.empty());
    EXPECT_FALSE(det._img.empty());
    EXPECT_TRUE(nr::recognize(det, {0, 1}).empty());
    EXPECT_TRUE(nr::ocr_lines(img).empty());
  }
  EXPECT_THROW(nr::detect(cv::Mat()), std::invalid_argument);
}

TEST(NeuralEngine, FullReadingOfAPage) {
  REQUIRE_RUNTIME();
  const auto lines = nr::ocr_lines(text_page(sample_lines()));
  ASSERT_NEAR(static_cast<double>(lines.size()), 20.0, 2.0);
  int exact = 0;
  for (const auto& l : lines) {
    EXPECT_FALSE(l.text.empty());
    EXPECT_GE(l.confidence, nr::MIN_TEXT_SCORE);
    EXPECT_LT(l.box[0], l.box[2]);
    // Each line is compared with every sample, so this test does not depend on line order or on an
    // exact line count.
    for (const auto& want : sample_lines()) exact += squeeze(l.text) == squeeze(want);
  }
  EXPECT_GE(exact, 18);
}

TEST(NeuralEngine, UpsideDownLinesAreTurnedBeforeReading) {
  REQUIRE_RUNTIME();
  // The half turn leaves the line horizontal, so detection still finds one box, and the text can
  // match only if the line is turned back before recognition.
  cv::Mat line = text_line("Payment terms 30 days net");
  cv::rotate(line, line, cv::ROTATE_180);
  const nr::DetResult det = nr::detect(line);
  ASSERT_EQ(det.size(), 1u);
  const auto texts = nr::recognize(det, {0});
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(squeeze(texts.at(0).first), "Paymentterms30daysnet");
}

TEST(NeuralEngine, ConcurrentCallsShareTheEngineSafely) {
  REQUIRE_RUNTIME();
  const std::vector<std::string> texts{"Order number 99812 confirmed", "Shipping weight 42 kg",
                                       "Product code AX 3391", "Customer reference 66120"};
  // Asks for three indices although one line is expected; the absent ones are ignored. The "|"
  // after each text makes an extra detected line visible in the comparison.
  const auto read = [](const std::string& t) {
    const nr::DetResult det = nr::detect(text_line(t));
    std::string all;
    for (const auto& [i, r] : nr::recognize(det, {0, 1, 2})) all += r.first + "|";
    return all;
  };
  // The serial readings are the reference for the threads. Comparing result i with serial[i] would
  // expose a reply delivered to the wrong caller.
  std::vector<std::string> serial;
  for (const auto& t : texts) serial.push_back(read(t));
  for (int round = 0; round < 2; ++round) {
    std::vector<std::future<std::string>> results;
    for (const auto& t : texts) results.push_back(std::async(std::launch::async, read, t));
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(results[i].get(), serial[i]);
  }
  EXPECT_EQ(squeeze(serial[0]), squeeze(texts[0]) + "|");
}

TEST(NeuralEngine, AKilledRunnerIsReplacedOnTheNextCall) {
  REQUIRE_RUNTIME();
  // Makes sure a runner is up, so that there is a process id to kill.
  nr::warmup();
  const pid_t first = nr::_engine().runner_pid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  // The death may be seen before the next request or only during it; then
  // that call fails and the one after it runs on a new runner.
  const cv::Mat line = text_line("Bank transfer received in full");
  nr::DetResult det;
  try {
    det = nr::detect(line);
  } catch (const nr::NeuroreadError& e) {
    // A failed call must already have cleared the process id, or the retry would go to a dead
    // process.
    EXPECT_EQ(nr::_engine().runner_pid(), -1) << e.what();
    det = nr::detect(line);
  }
  EXPECT_EQ(det.size(), 1u);
  EXPECT_NE(nr::_engine().runner_pid(), first);
  EXPECT_GT(nr::_engine().runner_pid(), 0);
}

TEST(NeuralEngine, AFileThatIsNotAModelIsAClearError) {
  REQUIRE_RUNTIME();
  const auto files = nr::detail::locate_pipeline(nr::detail::candidate_dirs());
  ASSERT_TRUE(files);
  // The process id in the name keeps test runs at the same time from sharing the file.
  const fs::path junk = fs::temp_directory_path() / ("neuroread-junk-" + std::to_string(getpid()) + ".onnx");
  std::ofstream(junk) << "this is not an ONNX model";
  nr::detail::EngineOptions o{files->node, files->runner, files->det, files->cls, junk, files->keys};
  // The failure has to come from the constructor, as nothing is run on the engine, and its message
  // must name the offending file.
  try {
    nr::detail::Engine engine(o);
    ADD_FAILURE() << "expected a failure";
  } catch (const nr::NeuroreadError& e) {
    EXPECT_NE(std::string(e.what()).find(junk.string()), std::string::npos) << e.what();
  }
  fs::remove(junk);
}

TEST(NeuralEngine, ACharacterListThatDoesNotFitTheModelIsAClearError) {
  REQUIRE_RUNTIME();
  const auto files = nr::detail::locate_pipeline(nr::detail::candidate_dirs());
  ASSERT_TRUE(files);
  const fs::path keys = fs::temp_directory_path() / ("neuroread-keys-" + std::to_string(getpid()) + ".txt");
  // Three characters make five classes once the engine adds the blank and the space, too few for
  // the real recogniser. Construction and detection do not notice; the mismatch surfaces only when
  // recognition output is decoded.
  std::ofstream(keys) << "a\nb\nc\n";
  nr::detail::Engine engine({files->node, files->runner, files->det, files->cls, files->rec, keys});
  const nr::DetResult det = nr::detail::detect_with(engine, text_line("Tax rate 20 percent applied"));
  ASSERT_EQ(det.size(), 1u);
  EXPECT_THROW(nr::detail::recognize_with([&]() -> nr::detail::Engine& { return engine; }, det, {0}),
               nr::NeuroreadError);
  fs::remove(keys);
}

TEST(NeuralEngine, ReachedThroughTheLibraryLoader) {
  REQUIRE_RUNTIME();
  // Calls through the function table must give the same results as linking to the library
  // directly.
  const auto& api = orvanta::load_api<nr::NeuroreadApi>("neuroread", bin_dir());
  EXPECT_TRUE(api.is_available());
  api.warmup();
  const auto det = api.detect(text_line("Valid until December 31"));
  ASSERT_EQ(det.size(), 1u);
  EXPECT_EQ(squeeze(api.recognize(det, {0}).at(0).first), "ValiduntilDecember31");
}
