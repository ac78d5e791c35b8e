// The pipeline's steps around the models, on made-up inputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <opencv2/imgproc.hpp>

#include "lines.hpp"
#include "pipeline.hpp"
#include "setup.hpp"

namespace fs = std::filesystem;
namespace nr = orvanta::neuroread;
namespace d = orvanta::neuroread::detail;

namespace {

// A fresh folder under the system's temp directory, deleted with all its contents when the object
// goes out of scope, so a test can build its own file tree from nothing.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp writes the unique name over the six X characters in place, so it needs a writable
    // buffer rather than a literal.
    std::string tmpl = (fs::temp_directory_path() / "neuroread-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempFolder() { fs::remove_all(path); }
  // Creates missing parent folders, so a nested path can be given in one go. The stream is a
  // temporary that closes at the end of its statement, so the text is written out before the path
  // is returned.
  fs::path touch(const fs::path& rel, const std::string& text = "x") const {
    fs::create_directories((path / rel).parent_path());
    std::ofstream(path / rel) << text;
    return path / rel;
  }
};

// The extents look at all four corners, so the size checks hold whichever corner the polygon
// starts from.
float min_x(const nr::Polygon& p) { return std::min({p[0].x, p[1].x, p[2].x, p[3].x}); }
float max_x(const nr::Polygon& p) { return std::max({p[0].x, p[1].x, p[2].x, p[3].x}); }
float min_y(const nr::Polygon& p) { return std::min({p[0].y, p[1].y, p[2].y, p[3].y}); }
float max_y(const nr::Polygon& p) { return std::max({p[0].y, p[1].y, p[2].y, p[3].y}); }

}  // namespace

TEST(DbBoxes, ConfidentRegionsBecomeGrownBoxesInFramePixels) {
  cv::Mat prob(100, 200, CV_32FC1, cv::Scalar(0.0f));
  prob(cv::Rect(20, 40, 101, 11)).setTo(0.9f);   // a line
  prob(cv::Rect(20, 70, 101, 11)).setTo(0.5f);   // text-like but not confident
  prob(cv::Rect(150, 10, 2, 2)).setTo(0.95f);    // a speck
  const auto boxes = d::db_boxes(prob, 400, 100);  // frame twice as wide as the map
  ASSERT_EQ(boxes.size(), 1u);
  const auto& b = boxes[0];
  // The 100 x 10 region grows by 100 * 10 * 1.5 / 220 = 6.8 on every side.
  EXPECT_NEAR(min_x(b), (20 - 6.8) * 2, 3.0);
  // x is doubled on the way from the 200 wide map to the 400 wide frame, giving about 253.6, so
  // its tolerance is twice that of y, where both are 100 high.
  EXPECT_NEAR(max_x(b), (120 + 6.8) * 2, 3.0);
  EXPECT_NEAR(min_y(b), 40 - 6.8, 1.5);
  EXPECT_NEAR(max_y(b), 50 + 6.8, 1.5);
  // Clockwise from the top-left corner.
  EXPECT_LT(b[0].x, b[1].x);
  EXPECT_LT(b[1].y, b[2].y);
  EXPECT_GT(b[2].x, b[3].x);
}

TEST(DbBoxes, BoxesStayInsideTheFrame) {
  cv::Mat prob(64, 64, CV_32FC1, cv::Scalar(0.0f));
  // The strip touches three sides of the map. Growing it by 63 * 7 * 1.5 / 140 = 4.7 would carry
  // corners to about -4.7 and 67.7, so they have to be clamped to the range 0 to 63.
  prob(cv::Rect(0, 0, 64, 8)).setTo(1.0f);
  const auto boxes = d::db_boxes(prob, 64, 64);
  ASSERT_EQ(boxes.size(), 1u);
  for (const auto& p : boxes[0]) {
    EXPECT_GE(p.x, 0.0f);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(p.x, 63.0f);
    EXPECT_LE(p.y, 63.0f);
  }
  EXPECT_TRUE(d::db_boxes(cv::Mat(64, 64, CV_32FC1, cv::Scalar(0.1f)), 64, 64).empty());
}

TEST(SortBoxes, TopToBottomThenLeftToRightWithinARow) {
  auto box = [](float x, float y) { return nr::Polygon{{x, y}, {x + 10, y}, {x + 10, y + 5}, {x, y + 5}}; };
  // The y values 100, 104 and 107 count as one row, so x decides among them; a plain sort by y
  // would put the box at 107 third instead of first.
  const auto sorted = d::sort_boxes({box(300, 104), box(10, 200), box(100, 100), box(0, 107)});
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0][0], cv::Point2f(0, 107));    // same row as 100 and 104: leftmost first
  EXPECT_EQ(sorted[1][0], cv::Point2f(100, 100));
  EXPECT_EQ(sorted[2][0], cv::Point2f(300, 104));
  EXPECT_EQ(sorted[3][0], cv::Point2f(10, 200));
}

TEST(CtcDecode, DropsBlanksAndRepeatsAndAveragesKeptScores) {
  const std::vector<std::string> keys{"", "a", "b", " "};
  // argmax per step: a a blank a b
  const std::vector<float> probs{0.1f, 0.8f, 0.05f, 0.05f,  //
                                 0.1f, 0.6f, 0.2f,  0.1f,   //
                                 0.9f, 0.1f, 0.0f,  0.0f,   //
                                 0.2f, 0.7f, 0.1f,  0.0f,   //
                                 0.0f, 0.1f, 0.9f,  0.0f};
  // Five steps of four classes, stored step after step. The second step repeats the first, so its
  // 0.6 stays out of the mean, while the blank before the fourth step makes that a new character.
  // The score is 2.4 / 3 = 0.8.
  const auto [text, score] = d::ctc_decode(probs.data(), 5, 4, keys);
  EXPECT_EQ(text, "aab");
  EXPECT_NEAR(score, (0.8 + 0.7 + 0.9) / 3.0, 1e-6);
  // Two steps that are both blank keep no character, and the score is then 0.0 instead of a
  // division by a count of zero.
  const std::vector<float> blank{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  const auto [empty, zero] = d::ctc_decode(blank.data(), 2, 4, keys);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(zero, 0.0);
}

TEST(ReadKeys, BlankFirstSpaceLastLinesKeptAsTheyAre) {
  TempFolder t;
  // The carriage return is stripped, but a line holding just a space stays a key, and the last
  // line counts without a newline. Position matters because ctc_decode takes the class number as
  // an index into this list: a dropped line would shift the characters after it.
  const auto keys = d::read_keys(t.touch("dict.txt", "x\r\n \nЖ"));
  EXPECT_EQ(keys, (std::vector<std::string>{"", "x", " ", "Ж", " "}));
  EXPECT_THROW(d::read_keys(t.path / "missing.txt"), nr::NeuroreadError);
  EXPECT_THROW(d::read_keys(t.touch("empty.txt", "")), nr::NeuroreadError);
}

TEST(DetectionScaling, LargePagesShrinkTinyOnesArePadded) {
  const cv::Mat big(2000, 3000, CV_8UC3, cv::Scalar::all(255));
  const auto s = d::scale_for_detection(big);
  // The ratios are scaled size over original size, which is why map_back divides by them.
  EXPECT_EQ(std::max(s.img.cols, s.img.rows), d::DET_MAX_SIDE);
  EXPECT_NEAR(s.ratio_w, 2000.0 / 3000.0, 1e-3);
  EXPECT_NEAR(s.ratio_h, 2000.0 / 3000.0, 1e-3);
  const cv::Mat small(100, 50, CV_8UC3, cv::Scalar::all(255));
  // A page under the limit keeps its size; it is not enlarged.
  EXPECT_EQ(d::scale_for_detection(small).ratio_w, 1.0);

  const nlohmann::json op{{"preprocess", {{"ratio_h", 1.0}, {"ratio_w", 1.0}}}};
  auto [padded, record] = d::pad_for_detection(cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0)), op);
  EXPECT_EQ(padded.size(), cv::Size(d::DET_MIN_SIDE, d::DET_MIN_SIDE));
  // The page sits in the top-left corner and the added area is white, so padding moves no
  // coordinates.
  EXPECT_EQ(padded.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(padded.at<cv::Vec3b>(31, 31), cv::Vec3b(255, 255, 255));
  EXPECT_TRUE(record.contains("padding"));
  EXPECT_EQ(record["preprocess"], op["preprocess"]);
  auto [same, unchanged] = d::pad_for_detection(small, op);
  // The same data pointer shows that an image needing no padding is handed back without copying
  // its pixels.
  EXPECT_EQ(same.data, small.data);
  EXPECT_EQ(unchanged, op);
}

TEST(MapBack, FramePointsBecomeSourcePixelsInsideThePage) {
  const nlohmann::json op{{"preprocess", {{"ratio_h", 0.5}, {"ratio_w", 0.25}}}};
  // The last two arguments are the source height and width. Point (10, 10) becomes (10 / 0.25, 10
  // / 0.5) = (40, 20), and (600, 600) would become (2400, 1200), so it is held to the last pixel,
  // (1999, 999).
  const auto back = d::map_back({{{10, 10}, {20, 10}, {20, 30}, {10, 30}}, {{0, 0}, {600, 0}, {600, 600}, {0, 600}}},
                                op, 1000, 2000);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0][0], cv::Point2f(40, 20));
  EXPECT_EQ(back[0][2], cv::Point2f(80, 60));
  EXPECT_EQ(back[1][2], cv::Point2f(1999, 999));
}

TEST(BoundingBox, SidesTruncateTowardZero) {
  EXPECT_EQ(d::bounding_box({{10.9f, 5.5f}, {99.9f, 5.2f}, {99.9f, 20.7f}, {10.9f, 20.7f}}),
            (orvanta::BoxI{10, 5, 99, 20}));
}

TEST(CropLine, StraightensTheBoxAndLaysTallLinesDown) {
  cv::Mat frame(200, 300, CV_8UC3, cv::Scalar::all(255));
  frame(cv::Rect(50, 60, 100, 20)).setTo(cv::Scalar(0, 0, 255));
  const cv::Mat crop = d::crop_line(frame, {{50, 60}, {150, 60}, {150, 80}, {50, 80}});
  EXPECT_EQ(crop.size(), cv::Size(100, 20));
  EXPECT_EQ(crop.at<cv::Vec3b>(10, 50), cv::Vec3b(0, 0, 255));
  // This box is 20 wide and 100 high, yet the crop comes out 100 x 20: a tall line is turned by a
  // quarter so that it lies flat.
  const cv::Mat tall = d::crop_line(frame, {{200, 10}, {220, 10}, {220, 110}, {200, 110}});
  EXPECT_EQ(tall.size(), cv::Size(100, 20));
}

TEST(FindModelsDir, FirstCandidateWithBothFilesWins) {
  TempFolder t;
  const fs::path lib = t.path / "lib", exe = t.path / "exe", internal = exe / "_internal";
  for (const auto& p : {lib, exe, internal}) fs::create_directories(p);
  // The order is the priority. The steps below complete the candidates from last to first, so each
  // new answer has to win over a later folder that is still complete.
  const std::vector<fs::path> cands{lib, exe, internal};
  // Nowhere: the first candidate's folder, which lacks the files.
  EXPECT_EQ(d::find_models_dir(cands), lib / "models" / "eslav");
  // Only in the executable's _internal folder.
  t.touch("exe/_internal/models/eslav/rec.onnx");
  t.touch("exe/_internal/models/eslav/dict.txt");
  EXPECT_EQ(d::find_models_dir(cands), internal / "models" / "eslav");
  // The library's folder has only the model: a candidate needs both files.
  t.touch("lib/models/eslav/rec.onnx");
  t.touch("exe/models/eslav/rec.onnx");
  t.touch("exe/models/eslav/dict.txt");
  EXPECT_EQ(d::find_models_dir(cands), exe / "models" / "eslav");
  t.touch("lib/models/eslav/dict.txt");
  EXPECT_EQ(d::find_models_dir(cands), lib / "models" / "eslav");
}

TEST(LocatePipeline, NeedsNodeTheRunnerWithItsRuntimeAndTheDetector) {
  TempFolder t;
  const char* old_path = std::getenv("PATH");
  // Copied into a string because the setenv below may invalidate what getenv returned.
  const std::string saved = old_path ? old_path : "";
  t.touch("bin/node", "#!/bin/sh\n");
  // A file made by a stream has no execute permission, which a program looked up on PATH needs.
  fs::permissions(t.path / "bin/node", fs::perms::owner_all);
  // PATH is narrowed to the temp folder so that a Node.js installed on the machine cannot affect
  // the result.
  setenv("PATH", (t.path / "bin").c_str(), 1);
  const std::vector<fs::path> cands{t.path / "lib", t.path / "exe"};
  EXPECT_FALSE(d::locate_pipeline(cands));
  t.touch("exe/neuroread-runner/runner.js");
  EXPECT_FALSE(d::locate_pipeline(cands)) << "runner without ONNX Runtime";
  t.touch("exe/neuroread-runner/node_modules/onnxruntime-node/package.json");
  t.touch("lib/models/ocr/det.onnx");
  EXPECT_FALSE(d::locate_pipeline(cands)) << "detector without classifier";
  t.touch("lib/models/ocr/cls.onnx");
  // The runner is under exe and the models are under lib: the parts are searched for separately
  // and need not share one candidate.
  const auto found = d::locate_pipeline(cands);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->node, t.path / "bin/node");
  EXPECT_EQ(found->runner, t.path / "exe/neuroread-runner/runner.js");
  EXPECT_EQ(found->det, t.path / "lib/models/ocr/det.onnx");
  setenv("PATH", (t.path / "nowhere").c_str(), 1);
  EXPECT_FALSE(d::locate_pipeline(cands)) << "no Node.js";
  setenv("PATH", saved.c_str(), 1);
}

TEST(OnnxThreads, PositiveWholeNumbersOnly) {
  struct Case {
    const char* value;
    int threads;
  };
  // Spaces around the number are accepted, but the whole value has to be a number: "4x" is not
  // read as 4, nor "2.5" as 2. Zero is the answer for a rejected value as well as for an unset
  // variable.
  for (const Case c : {Case{"4", 4}, Case{" 4 ", 4}, Case{"0", 0}, Case{"-1", 0}, Case{"", 0},
                       Case{"word", 0}, Case{"2.5", 0}, Case{"4x", 0}}) {
    SCOPED_TRACE(c.value);
    setenv("ORVANTA_ONNX_THREADS", c.value, 1);
    EXPECT_EQ(d::onnx_threads(), c.threads);
  }
  unsetenv("ORVANTA_ONNX_THREADS");
  EXPECT_EQ(d::onnx_threads(), 0);
}

TEST(Recognize, NoValidIndexLeavesTheEngineAlone) {
  nr::DetResult det;
  det._img = cv::Mat(40, 40, CV_8UC3, cv::Scalar::all(255));
  det._dt_boxes = {{{1, 1}, {30, 1}, {30, 10}, {1, 10}}};
  det.boxes = {{1, 1, 30, 10}};
  det.polys = det._dt_boxes;
  int engine_calls = 0;
  // The engine is passed as a function so that it is fetched only on demand. This one counts its
  // calls and throws, which also spares the test from building a real engine.
  const std::function<d::Engine&()> engine = [&]() -> d::Engine& {
    ++engine_calls;
    throw nr::NeuroreadError("no engine here");
  };
  EXPECT_TRUE(d::recognize_with(engine, det, {}).empty());
  // With one box, 0 is the sole valid index, so -1, 1 and 7 are all passed over without an error.
  EXPECT_TRUE(d::recognize_with(engine, det, {-1, 1, 7}).empty());
  EXPECT_TRUE(d::recognize_with(engine, nr::DetResult{}, {0, 1}).empty());
  EXPECT_EQ(engine_calls, 0);
  // One valid index among bad ones is enough to ask for the engine, once, and its exception
  // reaches the caller.
  EXPECT_THROW(d::recognize_with(engine, det, {-1, 0}), nr::NeuroreadError);
  EXPECT_EQ(engine_calls, 1);
}
