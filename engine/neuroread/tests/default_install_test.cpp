// The library as a default install sees it: no Cyrillic recogniser beside
// the program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "orvanta/layout/library_loader.hpp"
#include "orvanta/neuroread/neuroread.hpp"
#include "setup.hpp"

namespace fs = std::filesystem;
namespace nr = orvanta::neuroread;

TEST(DefaultInstall, NotAvailableWithoutTheCyrillicRecogniser) {
  const char* bin = std::getenv("ORVANTA_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  if (fs::exists(fs::path(bin) / "models/eslav/rec.onnx")) GTEST_SKIP() << "a recogniser is installed";
  // No candidate holds the recogniser, so find_models_dir falls back to the first candidate, whose
  // path is returned although the files are absent.
  EXPECT_EQ(nr::detail::MODELS_DIR, fs::canonical(bin) / "models" / "eslav");
  EXPECT_FALSE(nr::is_available());
  EXPECT_FALSE(nr::is_available()) << "asked again";
  const auto& api = orvanta::load_api<nr::NeuroreadApi>("neuroread", bin);
  EXPECT_EQ(api.abi_version, 1);
  EXPECT_FALSE(api.is_available());
}

// The expected type is std::invalid_argument, not NeuroreadError, which shows that the image is
// checked before an engine is looked for. A matrix with columns but no rows counts as empty, and
// float pixels are refused as well.
TEST(DefaultInstall, EmptyImagesAreRefusedBeforeAnyEngineStarts) {
  EXPECT_THROW(nr::detect(cv::Mat()), std::invalid_argument);
  EXPECT_THROW(nr::detect(cv::Mat(0, 5, CV_8UC3)), std::invalid_argument);
  EXPECT_THROW(nr::ocr_lines(cv::Mat()), std::invalid_argument);
  EXPECT_THROW(nr::detect(cv::Mat(10, 10, CV_32FC1)), std::invalid_argument);
}

TEST(DefaultInstall, RecognizeOnAnEmptyDetectionNeedsNoEngine) {
  EXPECT_TRUE(nr::recognize(nr::DetResult{}, {0, 1, 2}).empty());
}

// Without an engine, _engine() throws inside warmup(), which swallows it.
TEST(DefaultInstall, WarmupNeverFails) { EXPECT_NO_THROW(nr::warmup()); }
