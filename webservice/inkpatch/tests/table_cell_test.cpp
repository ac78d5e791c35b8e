// Lines of a form's tables, whose boxes took in the cells' rules: the rules
// are no letters, so a line's size is its letters'. On the corpus's delivery
// note a row of column numbers and rows of sums were sized at a point or two,
// from the band of a rule's rows.
#include <gtest/gtest.h>

#include "photo_page.hpp"

namespace {

orvanta::inkpatch::Json corpus_markup(const std::string& name, bool photos) {
  return photo_page::corpus_markup(photo_page::corpus_page(name, photos));
}

}  // namespace

TEST(TableCell, RulesInTheBoxDoNotSizeTheLine) {
  const auto markup = corpus_markup("torg12", false);
  ASSERT_GE(markup.at("boxes").size(), 20u);
  const double typical = photo_page::typical_pt(markup);
  // The form's type runs from its small print to its title: nothing on it
  // is set at half its typical size.
  for (const auto& box : markup.at("boxes"))
    EXPECT_GT(box.at("pt").get<double>(), typical / 2) << box.at("text") << " against " << typical;
}

// The strokes of a cell's letters are weighed without the cell's rules: a
// rule along the foot of the letters and one on each side leave the measure
// where the letters alone put it, and bold letters stay plainly heavier.
TEST(TableCell, RulesAreNoStrokesOfTheLetters) {
  const int px = 30, paper = 236, ink = 40;
  auto stroke = [&](bool bold, bool ruled) {
    cv::Mat page(120, 700, CV_8UC3, cv::Scalar(paper, paper, paper));
    const auto font = orvanta::inkpatch::_font(bold, false, px, "serif");
    font->draw(page, 40, 30, "Сумма без учета налога", cv::Scalar(ink, ink, ink));
    const orvanta::inkpatch::Box box{30, 28, 660, 30 + px + 6};
    if (ruled) {
      cv::line(page, {31, 0}, {31, 119}, cv::Scalar(ink, ink, ink), 3);
      cv::line(page, {658, 0}, {658, 119}, cv::Scalar(ink, ink, ink), 3);
      cv::line(page, {0, box[3] - 3}, {699, box[3] - 3}, cv::Scalar(ink, ink, ink), 3);
    }
    cv::GaussianBlur(page, page, cv::Size(0, 0), 0.8);
    cv::Mat grey;
    cv::cvtColor(page(cv::Rect(box[0], box[1], box[2] - box[0], box[3] - box[1])), grey, cv::COLOR_RGB2GRAY);
    grey.convertTo(grey, CV_32F);
    const cv::Mat rules = orvanta::inkpatch::_rule_mask(page, box, paper, true);
    return orvanta::inkpatch::_letter_stroke(grey, rules, paper, ink).value_or(0.0);
  };
  const double regular = stroke(false, false);
  ASSERT_GT(regular, 0);
  EXPECT_NEAR(stroke(false, true) / regular, 1.0, 0.05);
  EXPECT_GT(stroke(true, true) / regular, 1.2);
}

TEST(TableCell, RowsOfAPhotographedFormAreNotBold) {
  // Photos of the corpus's forms: their titles alone are set bold. The rules
  // of the delivery note's goods table made rows and heads of it pass for
  // bold; on the invoice, a column head read with the rule two cells away as
  // "|" ("оказанных услуг) |") was weighed over the empty cells between.
  struct Case {
    const char* page;
    std::vector<std::string> bold;
  } cases[] = {{"torg12-photo-1", {"ТОВАРНАЯ НАКЛАДНАЯ"}},
               {"upd-photo-2", {"Счет-фактура № 45 от 12.03.2024", "Универсальный", "передаточный документ"}}};
  for (const Case& c : cases) {
    const auto markup = corpus_markup(c.page, true);
    std::vector<std::string> bold;
    for (const auto& box : markup.at("boxes"))
      if (box.at("b").get<bool>()) bold.push_back(box.at("text"));
    EXPECT_EQ(bold, c.bold) << c.page;
  }
}

TEST(TableCell, ARowOfAPhotographedTableOpensCellByCell) {
  // The delivery note's goods rows hold a word or two per cell, all as far
  // apart: "Степлер металлический" was read together with its unit, package
  // and sums, opened as one fragment across the cells, and sized from the
  // box of the whole row, a third larger than the other rows.
  const auto markup = corpus_markup("torg12-photo-1", true);
  std::vector<double> sizes;
  for (const auto& box : markup.at("boxes")) sizes.push_back(box.at("pt").get<double>());
  std::sort(sizes.begin(), sizes.end());
  const double typical = sizes.at(sizes.size() / 2);
  int rows = 0;
  for (const auto& box : markup.at("boxes")) {
    const std::string text = box.at("text");
    if (text.find("Степлер") == std::string::npos) continue;
    ++rows;
    EXPECT_EQ(text.find("коробка"), std::string::npos) << text;
    EXPECT_NEAR(box.at("pt").get<double>() / typical, 1.0, 0.15) << text << " against " << typical;
  }
  EXPECT_EQ(rows, 1);
}

TEST(TableCell, TheShortHeadCellsOfABoldRowAreBold) {
  // A table's head row, cut at its rules into a fragment per cell: a cell of
  // a word weighs its few strokes alone, and "Дата" and "Часы" of the lessons
  // plan, and "Принял" of the photographed stock sheet, read as regular
  // beside bold cells. The rows below keep their weight.
  struct Case {
    const char* page;
    bool photo;
    std::vector<std::string> bold, regular;
  } cases[] = {{"lessons", false, {"Аудитория", "Дата", "Часы"}, {"305", "112"}},
               {"two-tables-photo", true, {"Дата", "Накладная", "Поставщик", "Принял"}, {"Орлова", "Волков"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const auto markup = corpus_markup(c.page, c.photo);
    auto weights = [&](const std::string& text) {
      std::vector<bool> out;
      for (const auto& box : markup.at("boxes"))
        if (box.at("text") == text) out.push_back(box.at("b").get<bool>());
      return out;
    };
    for (const auto& text : c.bold) EXPECT_EQ(weights(text), std::vector<bool>{true}) << text;
    for (const auto& text : c.regular) {
      const auto w = weights(text);
      EXPECT_FALSE(w.empty()) << text;
      EXPECT_EQ(std::count(w.begin(), w.end(), true), 0) << text;
    }
  }
}
