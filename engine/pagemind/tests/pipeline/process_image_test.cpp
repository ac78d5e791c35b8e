// The image pipeline's entry: stage announcements, the page map, the engine
// choice, and the clean-up of drawn-grid cell texts.
#include <gtest/gtest.h>

#include "../tesseract/render_text.hpp"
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

}  // namespace
}  // namespace orvanta::pagemind
