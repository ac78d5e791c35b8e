// The image pipeline's entry: stage announcements, the page map, the engine
// choice, and the clean-up of drawn-grid cell texts.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>

#include "../tesseract/render_text.hpp"
#include "../tesseract/support.hpp"
#include "orvanta/neuroread/neuroread.hpp"
#include "pipeline/process_image.hpp"
#include "tables/tesseract_ocr.hpp"

namespace orvanta::pagemind {
namespace {

TEST(CleanGridCell, DropsTheBarsAndBracketsReadOffTheRules) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"| 12 |", "12"},
      {"|12|", "12|"},
      {"[x]", "x]"},
      {"Итого\n|", "Итого"},
      {"|\nИтого", "Итого"},
      {"a  b\n c", "a b\nc"},
      {"[| сумма", "сумма"},
      {"", ""},
      {"||  [[", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(_clean_grid_cell(in), want) << in;
}

cv::Mat small_text_page() {
  testing::TextCanvas c(1400, 700);
  const auto& lines = testing::russian_lines();
  for (int i = 0; i < 5; ++i) c.draw(lines[static_cast<size_t>(i)], 80, 140 + i * 90, 45);
  return c.image().clone();
}

std::string texts(const std::vector<Element>& els) {
  std::string out;
  for (const auto& e : els)
    if (auto p = element_as<Paragraph>(e)) out += p->text + "\n";
  return out;
}

struct Cancelled {};

TEST(ProcessImage, AnnouncesFourStagesAndFillsThePageMap) {
  const cv::Mat page = small_text_page();
  TesseractTableOcr ocr("rus");
  std::vector<std::string> stages;
  PageMeta meta;
  meta.osd_pending = false;
  const auto [els, flow] =
      _process_image(page, "rus", 300, &ocr, true, "tesseract", &meta,
                     [&](const std::string& s) { stages.push_back(s); });
  EXPECT_EQ(stages, (std::vector<std::string>{"подготовка страницы", "поиск таблиц и текста",
                                               "распознавание текста", "сборка макета"}));
  EXPECT_FALSE(meta.osd_pending.has_value());
  EXPECT_FALSE(meta.rotation.has_value());
  ASSERT_TRUE(meta.skew_deg.has_value());
  EXPECT_NE(texts(els).find("библиотека"), std::string::npos) << texts(els);
  (void)flow;

  // An ordinary failure of the callback changes nothing; an unknown engine
  // text reads as "tesseract", and so does "onnx" without a neural engine.
  const auto plain = _process_image(page, "rus", 300, &ocr);
  const auto failing = _process_image(page, "rus", 300, &ocr, true, "xyz", nullptr,
                                      [](const std::string&) { throw std::runtime_error("no display"); });
  EXPECT_EQ(texts(failing.first), texts(plain.first));
  EXPECT_EQ(failing.second, plain.second);
  if (!neuroread::is_available()) {
    const auto onnx = _process_image(page, "rus", 300, &ocr, true, "onnx");
    EXPECT_EQ(texts(onnx.first), texts(plain.first));
  }
}

TEST(ProcessImage, ACancelFromTheStageCallbackLeavesAtOnce) {
  TesseractTableOcr ocr("rus");
  int calls = 0;
  EXPECT_THROW(_process_image(small_text_page(), "rus", 300, &ocr, true, "tesseract", nullptr,
                              [&](const std::string&) {
                                ++calls;
                                throw Cancelled{};
                              }),
               Cancelled);
  EXPECT_EQ(calls, 1);
}

// The resolutions the page's Tesseract runs are told, one per run that
// reads words, for a page of `letter_px` type said to be at 300 dpi (a
// camera's photo where `camera_told` is given).
std::vector<int> told_resolutions(int letter_px, std::optional<int> camera_told = std::nullopt) {
  docbase::TempDir dir;
  const auto log = dir.path() / "args.txt";
  // Records each run's arguments on a line; reads one word.
  const auto prog = testing::write_script(
      dir.path(), "fake-tess",
      "echo \"$*\" >> '" + log.string() +
          "'\nprintf 'level\\tpage_num\\tblock_num\\tpar_num\\tline_num\\tword_num\\tleft\\ttop\\twidth\\t"
          "height\\tconf\\ttext\\n5\\t1\\t1\\t1\\t1\\t1\\t40\\t40\\t200\\t40\\t91\\tслово\\n'");
  testing::TesseractCmdGuard guard(prog.string());
  testing::TextCanvas c(letter_px * 40, letter_px * 16);
  const auto& lines = testing::russian_lines();
  for (int i = 0; i < 6; ++i) c.draw(lines[static_cast<size_t>(i)], letter_px * 2, letter_px * (3 + 2 * i), letter_px);
  TesseractTableOcr ocr("rus");
  PageMeta meta;
  meta.osd_pending = false;
  meta.told_dpi = camera_told;
  (void)_process_image(c.image().clone(), "rus", 300, &ocr, true, "tesseract", &meta);
  std::vector<int> told;
  std::ifstream in(log);
  const std::regex dpi("--dpi ([0-9]+)");
  for (std::string line; std::getline(in, line);)
    if (std::smatch m; std::regex_search(line, m, dpi)) told.push_back(std::stoi(m[1]));
  return told;
}

TEST(ProcessImage, TesseractIsToldTheResolutionThePageLettersShowOrACameraPhotosLowest) {
  // Letters of a 300-dpi page keep its resolution.
  const std::vector<int> fine = told_resolutions(48);
  ASSERT_FALSE(fine.empty());
  for (const int d : fine) EXPECT_EQ(d, 300);
  // A page holding about half as many pixels to the inch as its resolution
  // says: every run is told what its letters show.
  const std::vector<int> coarse = told_resolutions(16);
  ASSERT_FALSE(coarse.empty());
  for (const int d : coarse) {
    EXPECT_LT(d, 200) << ::testing::PrintToString(coarse);
    EXPECT_GT(d, 100);
  }
  // A camera's photo: every run is told what its source has it told,
  // whatever its letters show.
  for (const int px : {16, 48}) {
    const std::vector<int> photo = told_resolutions(px, 70);
    ASSERT_FALSE(photo.empty());
    for (const int d : photo) EXPECT_EQ(d, 70) << px << " " << ::testing::PrintToString(photo);
  }
}

}  // namespace
}  // namespace orvanta::pagemind
