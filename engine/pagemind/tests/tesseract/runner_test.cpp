/*
 * Checks how the Tesseract wrappers start their program and treat its answer, with small shell
 * scripts standing in for it. Each test makes a temporary folder, writes a script there and points
 * the command at it through a guard, which has to be alive when the wrapper is called. The script
 * prints a prepared answer or fails, and some leave files behind that the test reads afterwards.
 * The reading steps have to turn failures into errors that name the step, while the orientation
 * steps have to return neutral results.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "support.hpp"
#include "../support/env_guard.hpp"
#include "tesseract/lines_words.hpp"
#include "tesseract/orientation.hpp"
#include "tesseract/paragraphs.hpp"
#include "tesseract/runner.hpp"

namespace orvanta::pagemind {
namespace {

using testing::TesseractCmdGuard;
using testing::write_script;

// The scripts never look at the text on the page, so one blank picture, 60 wide and 40 high,
// serves the tests that need no particular size.
const cv::Mat& small_page() {
  static const cv::Mat m(40, 60, CV_8UC3, cv::Scalar(255, 255, 255));
  return m;
}

// A file that cannot be opened gives an empty string, so a script that never ran shows up as a
// failed comparison in the test.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Expects a TesseractError whose message names the step and says `what`.
template <class F>
void expect_step_failure(F&& call, std::string_view step, const std::string& what) {
  try {
    call();
    // Records the failure without throwing, so the remaining cases still run. An exception of
    // another type is not caught here and fails the test through gtest.
    ADD_FAILURE() << "no failure, expected: " << what;
  } catch (const TesseractError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(step), std::string::npos) << msg;
    EXPECT_NE(msg.find(what), std::string::npos) << msg;
    // The "exit-code" script writes these words to its error stream, and they must not leak into
    // the message.
    EXPECT_EQ(msg.find("Error opening"), std::string::npos) << msg;
  }
}

TEST(TessRunner, PassesArgumentVectorAndPageFile) {
  docbase::TempDir dir;
  const auto log = dir.path() / "args.txt";
  const auto copy = dir.path() / "seen.tif";
  const auto omp = dir.path() / "omp.txt";
  // Records its arguments one per line, keeps the picture, answers a table.
  const auto prog = write_script(dir.path(), "fake-tess",
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.string() +
                                     "'\necho \"$OMP_THREAD_LIMIT $OMP_NUM_THREADS\" > '" + omp.string() +
                                     "'\ncp \"$1\" '" + copy.string() +
                                     "'\nprintf 'level\\tpage_num\\tblock_num\\tpar_num\\tline_num\\t"
                                     "word_num\\tleft\\ttop\\twidth\\theight\\tconf\\ttext\\n"
                                     "5\\t1\\t1\\t1\\t1\\t1\\t1\\t2\\t3\\t4\\t91.5\\tслово\\n'");
  TesseractCmdGuard guard(prog.string());
  // The worker's environment carries the plan's thread count.
  testing::EnvGuard limit("OMP_THREAD_LIMIT", "7"), threads("OMP_NUM_THREADS", "7");
  const auto [lines, words] = _tesseract_page_lines_words(small_page(), "rus+eng", 300);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, "слово");
  // The table's confidence runs to 100 and the score to 1: 91.5 becomes 0.915.
  EXPECT_DOUBLE_EQ(words[0].score, 0.915);

  std::vector<std::string> args;
  // The script wrote one argument per line, so an argument containing a space would still count as
  // one here.
  std::istringstream in(slurp(log));
  for (std::string a; std::getline(in, a);) args.push_back(a);
  // The picture, "stdout" and seven option words make nine. This has to stop the test on a
  // mismatch, because the lines below index into the list.
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(std::filesystem::path(args[0]).filename(), "page.tif");
  EXPECT_EQ(args[1], "stdout");
  EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.end()),
            (std::vector<std::string>{"-l", "rus+eng", "--dpi", "300", "-c",
                                      "preserve_interword_spaces=1", "tsv"}));
  // The picture arrived with the page's pixels (a white page is grey in all
  // three channels, so it goes as one), and its private folder is gone.
  const cv::Mat seen = cv::imread(copy.string(), cv::IMREAD_UNCHANGED);
  // imread returns an empty picture when it cannot read the file, so the size is settled before
  // the pixels are compared.
  ASSERT_EQ(seen.size(), small_page().size());
  EXPECT_EQ(seen.type(), CV_8UC1);
  // The comparison marks the pixels that are not white, and none may be marked. countNonZero takes
  // a single channel only, which the type check above covers.
  EXPECT_EQ(cv::countNonZero(seen != 255), 0);
  // The first argument is the picture's own path. It no longer exists after the run, which is why
  // the script had to copy the file while running.
  EXPECT_FALSE(std::filesystem::exists(args[0]));
  // One OpenMP thread per child, whatever the parent's environment says.
  EXPECT_EQ(slurp(omp), "1 1\n");
}

TEST(TessRunner, OrientationRunUsesOsdMode) {
  docbase::TempDir dir;
  const auto log = dir.path() / "args.txt";
  const auto prog = write_script(dir.path(), "fake-osd",
                                 "echo \"$@\" > '" + log.string() +
                                     "'\nprintf 'Rotate: 90\\nOrientation confidence: 7.5\\n'");
  TesseractCmdGuard guard(prog.string());
  const OsdReport r = tesseract_osd(small_page());
  EXPECT_EQ(r.rotate, 90);
  EXPECT_DOUBLE_EQ(r.orientation_conf, 7.5);
  const std::string args = slurp(log);
  // echo joins the arguments with single spaces. The leading space shows that something stands
  // before "stdout", and the line end that "osd" is the last argument.
  EXPECT_NE(args.find(" stdout --psm 0 -l osd\n"), std::string::npos) << args;
}

TEST(TessRunner, FailuresNameTheStep) {
  docbase::TempDir dir;
  struct Case {
    std::string name, body, what;
  };
  // Each name is also the script's file name. A death by signal 9 is reported as 128 + 9 = 137,
  // "silent" succeeds without output, and "bad-number" has a proper header but an "x" in the left
  // column.
  const std::vector<Case> cases = {
      // The program's own English stays out of the message (it goes to the log).
      {"exit-code", "echo 'Error opening data file rus.traineddata' >&2; exit 1",
       "программа распознавания текста завершилась с ошибкой (код 1)"},
      {"killed", "kill -9 $$", "завершилась с ошибкой (код 137)"},
      {"silent", "exit 0", "ничего не вывела"},
      {"garbage", "echo 'Segmentation fault, but exit 0'", "непонятный вывод"},
      {"bad-number", "printf 'level\\tpage_num\\tblock_num\\tpar_num\\tline_num\\tword_num\\tleft\\t"
                     "top\\twidth\\theight\\tconf\\ttext\\n5\\t1\\t1\\t1\\t1\\t1\\tx\\t2\\t3\\t4\\t9\\ta\\n'",
       "непонятный вывод"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TesseractCmdGuard guard(write_script(dir.path(), c.name, c.body).string());
    // The same script is run through two wrappers, because each has to put its own step into the
    // message.
    expect_step_failure([] { _tesseract_page_lines_words(small_page(), "rus", 300); },
                        STEP_LINES_WORDS, c.what);
    expect_step_failure([] { _extract_paragraphs(small_page(), "rus", 300, {}); }, STEP_PARAGRAPHS,
                        c.what);
  }
  // Nothing creates this path, so here the start itself fails. The lines-only wrapper reports
  // under the same step name as lines and words together.
  TesseractCmdGuard missing((dir.path() / "no-such-program").string());
  expect_step_failure([] { _tesseract_page_lines(small_page(), "rus", 300); }, STEP_LINES_WORDS,
                      "не запустилась");
  expect_step_failure([] { tesseract_osd(small_page()); }, STEP_OSD, "не запустилась");
}

TEST(TessRunner, BadLanguageNeverReachesTheProgram) {
  docbase::TempDir dir;
  const auto marker = dir.path() / "ran";
  // The script leaves a marker as soon as it starts, so its absence at the end proves that the
  // languages were refused before any run.
  TesseractCmdGuard guard(write_script(dir.path(), "fake", "touch '" + marker.string() + "'").string());
  for (const char* lang : {"", "rus eng", "rus;touch x", "-psm", "rus+"}) {
    EXPECT_THROW(_tesseract_page_lines_words(small_page(), lang, 300), std::invalid_argument) << lang;
    EXPECT_THROW(_extract_paragraphs(small_page(), lang, 300, {}), std::invalid_argument) << lang;
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// A failed orientation run must not stop the page: the angle stays 0 and the count of words is 0,
// whether the program fails, prints nonsense, prints nothing or is absent.
TEST(TessRunner, OrientationStepsSwallowTheirOwnFailures) {
  docbase::TempDir dir;
  cv::Mat page(300, 200, CV_8UC3, cv::Scalar(255, 255, 255));
  for (const char* body : {"exit 3", "echo garbage", "exit 0"}) {
    TesseractCmdGuard guard(write_script(dir.path(), "fake", body).string());
    auto [im, angle] = _auto_orient_ex(page);
    EXPECT_EQ(angle, 0) << body;
    // Equal data pointers mean that the caller gets its own picture back and not a copy.
    EXPECT_EQ(im.data, page.data) << body;
    EXPECT_EQ(_confident_words(page), 0) << body;
  }
  TesseractCmdGuard missing((dir.path() / "absent").string());
  EXPECT_EQ(_auto_orient_ex(page).second, 0);
  EXPECT_EQ(_confident_words(page), 0);
}

}  // namespace
}  // namespace orvanta::pagemind
