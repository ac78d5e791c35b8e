#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "lines/heavy_strokes.hpp"

namespace orvanta::pagemind {
namespace {

constexpr const char* SERIF_BOLD = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf";

// A contract's top as printed at 300 dpi, a little blurred: a large regular
// title, a bold subtitle in small letters at body size, body lines (one with
// a typed blank) and a section head in bold capitals already taken for a
// head. The subtitle's strokes make it bold; the large title's wider strokes
// are those of its size, and the blank's rule is no stroke of letters. A line
// whose first words are bold and whose end is not stays regular.
TEST(HeavyStrokes, ABoldLineOfBodySizeIsBoldAndLargeRegularTypeIsNot) {
  struct Row {
    const char* text;
    bool bold_ink;  // its first words, up to '|', bold when it has one
    double pt;
    bool head;
    bool bold;  // as marked after
  };
  const std::vector<Row> rows = {
      {"Договор оказания услуг", false, 20, false, false},
      {"возмездного оказания услуг по охране объекта", true, 12, false, true},
      {"Общество с ограниченной ответственностью, именуемое в дальнейшем", false, 12, false, false},
      {"Заказчик: ______________________ / П. П. Орлова /", false, 12, false, false},
      {"1. ПРЕДМЕТ ДОГОВОРА", true, 12, true, true},
      {"Исполнитель обязуется по заданию Заказчика оказать услуги", false, 12, false, false},
      {"помещения, расположенного по адресу: г. Тверь, ул. Заводская", false, 12, false, false},
      {"а Заказчик обязуется принять и оплатить эти услуги в срок", false, 12, false, false},
      {"Стоимость услуг составляет сорок пять тысяч рублей в месяц", false, 12, false, false},
      {"Оптическое распознавание символов (OCR)| переводит изображения", true, 12, false, false},
  };
  constexpr int DPI = 300;
  testing::TextCanvas regular(2400, 1300), bold(2400, 1300, SERIF_BOLD);
  std::vector<ParagraphPtr> paras;
  int baseline = 120;
  for (const Row& r : rows) {
    const int px = static_cast<int>(r.pt * DPI / 72.0);
    const std::string text = r.text;
    const size_t cut = text.find('|');
    const std::string heavy = text.substr(0, cut), rest = cut == std::string::npos ? "" : text.substr(cut + 1);
    (r.bold_ink ? bold : regular).draw(heavy, 300, baseline, px);
    const int heavy_w = (r.bold_ink ? bold : regular).measure(heavy, px);
    regular.draw(rest, 300 + heavy_w, baseline, px);
    auto p = std::make_shared<Paragraph>();
    p->text = heavy + rest;
    p->font_pt = r.pt;
    p->is_heading = p->bold = r.head;
    p->left = 290;
    p->right = 300 + heavy_w + regular.measure(rest, px) + 10;
    p->top = baseline - px;
    p->bottom = baseline + px / 3;
    paras.push_back(p);
    baseline += px + px / 2;
  }
  cv::Mat page, grey, ink;
  cv::min(regular.image(), bold.image(), page);
  cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
  cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0.8);
  cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  _mark_heavy_strokes(paras, ink, DPI);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(paras[i]->bold, rows[i].bold) << rows[i].text;
}


// Two tables under bold titles: of the page's four paragraphs three are
// bold, so they alone show bold as the usual stroke and mark nothing. The
// cells of the ruled table (a bold head row over regular rows) show the
// page's usual stroke: the title and the tables' titles are bold, the
// closing line is not. The cells are weighed in the table's type size, or
// the body's where the table's is not known.
TEST(HeavyStrokes, AFewBoldTitlesOverTablesAreJudgedByTheTablesCells) {
  constexpr int DPI = 300;
  constexpr double PT = 10;
  const int px = static_cast<int>(PT * DPI / 72.0);
  testing::TextCanvas regular(2400, 1400), bold(2400, 1400, SERIF_BOLD);
  std::vector<ParagraphPtr> paras;
  auto paragraph = [&](const std::string& t, bool heavy, int x, int baseline) {
    (heavy ? bold : regular).draw(t, x, baseline, px);
    auto p = std::make_shared<Paragraph>();
    p->text = t;
    p->font_pt = PT;
    p->left = x - 10;
    p->right = x + (heavy ? bold : regular).measure(t, px) + 10;
    p->top = baseline - px;
    p->bottom = baseline + px / 3;
    paras.push_back(p);
  };
  paragraph("Склад: остатки и поступления", true, 700, 120);
  paragraph("Остатки товаров", true, 200, 260);
  paragraph("Поступления за неделю", true, 1300, 260);
  auto table = std::make_shared<Table>();
  table->rows = {{"Наименование", "Ед.", "Кол-во"}, {"Бумага офисная", "пачка", "40"},
                 {"Ручка синяя", "шт", "150"},     {"Папка-скоросшиватель", "шт", "60"},
                 {"Маркер черный", "шт", "24"},    {"Скрепки канцелярские", "упак", "35"}};
  const std::vector<double> xs = {190, 800, 1000, 1200};
  std::vector<double> ys = {300};
  for (size_t r = 0; r < table->rows.size(); ++r) {
    const int baseline = static_cast<int>(ys.back()) + px + 12;
    for (size_t c = 0; c < 3; ++c) (r == 0 ? bold : regular).draw(table->rows[r][c], static_cast<int>(xs[c]) + 15, baseline, px);
    ys.push_back(baseline + px / 2 + 12);
  }
  table->col_edges = xs;
  table->row_edges = ys;
  table->bbox = BoxI{190, 300, 1200, static_cast<int>(ys.back())};
  paragraph("Остатки сверены с карточками учета", false, 200, static_cast<int>(ys.back()) + 100);
  cv::Mat page, grey, ink;
  cv::min(regular.image(), bold.image(), page);
  for (const double x : xs) cv::line(page, {int(x), 300}, {int(x), int(ys.back())}, cv::Scalar(0, 0, 0), 3);
  for (const double y : ys) cv::line(page, {190, int(y)}, {1200, int(y)}, cv::Scalar(0, 0, 0), 3);
  cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
  cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0.8);
  cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  const std::vector<Element> elements{table};
  auto marked = [&](const std::vector<InkSample>& others) {
    for (const auto& p : paras) p->bold = false;
    _mark_heavy_strokes(paras, ink, DPI, others);
    std::vector<bool> b;
    for (const auto& p : paras) b.push_back(p->bold);
    return b;
  };
  EXPECT_EQ(marked({}), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(marked(_table_ink_samples(elements, PT, DPI)), (std::vector<bool>{true, true, true, false}));
  table->font_pt = PT;
  EXPECT_EQ(marked(_table_ink_samples(elements, 0, DPI)), (std::vector<bool>{true, true, true, false}));
  // A table without its edges gives nothing to weigh.
  table->row_edges.reset();
  EXPECT_TRUE(_table_ink_samples(elements, PT, DPI).empty());
}

// The rules a stroke measure leaves out are what opening the ink with a line
// across and a line down takes: rules of odd and even lengths, strokes cut
// by the box's edge and running on past it, boxes at the page's edge, lines
// of letters with paper between them.
TEST(HeavyStrokes, TheRulesLeftOutAreTheInksOpeningsByLines) {
  auto by_opening = [](const cv::Mat& ink, const BoxI& box, int rule_px) -> std::optional<double> {
    const cv::Rect r = cv::Rect(box[0], box[1], box[2] - box[0], box[3] - box[1]) & cv::Rect(0, 0, ink.cols, ink.rows);
    if (r.width < 2 || r.height < 2) return std::nullopt;
    cv::Mat crop;
    cv::copyMakeBorder(ink(r), crop, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::resize(crop, crop, cv::Size(), 3, 3, cv::INTER_LINEAR);
    cv::threshold(crop, crop, 127, 255, cv::THRESH_BINARY);
    rule_px *= 3;
    if (rule_px > 1) {
      cv::Mat across, down;
      cv::morphologyEx(crop, across, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(rule_px, 1)));
      cv::morphologyEx(crop, down, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, rule_px)));
      crop.setTo(0, across | down);
    }
    if (cv::countNonZero(crop) == 0) return std::nullopt;
    cv::Mat dist;
    cv::distanceTransform(crop, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    return cv::mean(dist, crop)[0] / 3;
  };
  cv::RNG rng(59);
  for (int trial = 0; trial < 300; ++trial) {
    const int w = rng.uniform(20, 300), h = rng.uniform(20, 200);
    cv::Mat ink = cv::Mat::zeros(h, w, CV_8U);
    for (int k = rng.uniform(0, 12); k > 0; --k)
      cv::line(ink, {rng.uniform(-20, w + 20), rng.uniform(-20, h + 20)},
               {rng.uniform(-20, w + 20), rng.uniform(-20, h + 20)}, 255, rng.uniform(1, 5));
    if (trial % 3 == 0) {
      cv::Mat noise(h, w, CV_8U);
      rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
      ink |= noise > 200;
    }
    if (trial % 4 == 1) {  // lines of letters with paper between them
      for (int y = rng.uniform(0, 8); y < h; y += rng.uniform(8, 30)) {
        const int tall = rng.uniform(1, 12);
        for (int x = rng.uniform(0, 10); x < w; x += rng.uniform(3, 15))
          cv::rectangle(ink, cv::Rect(x, y, rng.uniform(1, 6), tall), 255, cv::FILLED);
        y += tall;
      }
    }
    const int x0 = rng.uniform(-5, w / 2), y0 = rng.uniform(-5, h / 2);
    const BoxI box{x0, y0, rng.uniform(x0 + 1, w + 5), rng.uniform(y0 + 1, h + 5)};
    const int rule_px = rng.uniform(0, 40);
    const auto want = by_opening(ink, box, rule_px), got = _stroke_half_width(ink, box, rule_px);
    ASSERT_EQ(got.has_value(), want.has_value()) << "trial " << trial;
    if (want) {
      ASSERT_EQ(*got, *want) << "trial " << trial;
    }
  }
}

// A stroke's width is its own: bars standing side by side, however narrow
// the paper between them (one pixel, or a letter's gap), each weigh as one
// bar alone does, and so does a bar at the very edge of its box and a bar at
// the far end of a line as wide as a page's column of text.
TEST(HeavyStrokes, StrokesSideBySideWeighAsEachAlone) {
  constexpr int BAR = 6, H = 40, LEFT = 100;
  auto bars = [&](int gap, int count) {
    cv::Mat ink(80, 2200, CV_8U, cv::Scalar(0));
    for (int k = 0; k < count; ++k) ink(cv::Rect(LEFT + k * (BAR + gap), 20, BAR, H)).setTo(255);
    return ink;
  };
  const cv::Mat alone = bars(0, 1);
  const auto one = _stroke_half_width(alone, {LEFT - 10, 10, LEFT + BAR + 14, 70}, 0);
  ASSERT_TRUE(one);
  EXPECT_GT(*one, 1.0);
  struct Case {
    int gap, count;
  };
  for (const Case c : {Case{1, 5}, Case{2, 5}, Case{3, 5}, Case{11, 5}, Case{30, 52}}) {
    const cv::Mat row = bars(c.gap, c.count);
    const auto many = _stroke_half_width(row, {LEFT - 10, 10, LEFT + c.count * (BAR + c.gap) + 10, 70}, 0);
    ASSERT_TRUE(many) << c.gap;
    EXPECT_NEAR(*many, *one, 1e-4) << "gap " << c.gap << ", " << c.count << " bars";
  }
  // Cut by the box's edge, a bar ends there as on paper.
  const auto cut = _stroke_half_width(alone, {LEFT, 10, LEFT + BAR, 70}, 0);
  ASSERT_TRUE(cut);
  EXPECT_NEAR(*cut, *one, 1e-4);
}

}  // namespace
}  // namespace orvanta::pagemind
