#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/textpass/textpass.hpp"
#include "page_ink.hpp"
#include "support.hpp"

namespace orvanta::textpass {

void PrintTo(const TextLayerLine& l, std::ostream* os) {
  *os << "(" << l.x1 << ", " << l.y1 << ", " << l.x2 << ", " << l.y2 << ", \"" << l.text << "\")";
}
void PrintTo(const PlacedTextLine& l, std::ostream* os) {
  *os << "(" << l.x1 << ", " << l.y1 << ", " << l.x2 << ", " << l.y2 << ", \"" << l.text << "\", " << l.deg << ")";
}

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<TextLayerLine>;

ParagraphPtr para(const std::string& text, int left, int top, int right, int bottom) {
  auto p = std::make_shared<Paragraph>();
  p->text = text;
  p->left = left;
  p->top = top;
  p->right = right;
  p->bottom = bottom;
  return p;
}

LayoutPage page_of(std::vector<Element> elements) {
  LayoutPage lp;
  lp.page_number = 1;
  lp.elements = std::move(elements);
  return lp;
}

// What pdftotext reads from the searchable page of a 150-dpi picture.
std::string preview_text(const cv::Mat& page, const LayoutPage& lp) {
  docbase::TempDir dir("textpass-preview");
  const fs::path pdf = dir.path() / "preview.pdf";
  textpass_test::write_bytes(pdf,
                             _textlayer_page_bytes(page, lp, page.cols * 72.0 / 150.0, page.rows * 72.0 / 150.0, 85));
  const auto r = docbase::run_process({"pdftotext", pdf.string(), "-"});
  EXPECT_EQ(r.exit_code, 0);
  return r.out;
}

TEST(TextLayerLines, ParagraphsShareTheirBoxAmongNonBlankLines) {
  const std::vector<std::pair<std::string, Lines>> cases = {
      {"один\nдва", {{100, 200, 500, 230, "один"}, {100, 230, 500, 260, "два"}}},
      {"один\n\n   \nдва", {{100, 200, 500, 230, "один"}, {100, 230, 500, 260, "два"}}},
      {"  one\r\ntwo", {{100, 200, 500, 230, "  one\r"}, {100, 230, 500, 260, "two"}}},
      {" \n\xC2\xA0\n", {}},
      {"", {}},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(_layout_text_lines(page_of({para(text, 100, 200, 500, 260)})), want) << text;

  const auto three = _layout_text_lines(page_of({para("a\nb\nc", 0, 0, 10, 100)}));
  ASSERT_EQ(three.size(), 3u);
  EXPECT_DOUBLE_EQ(three[0].y2, 100.0 / 3);
  EXPECT_DOUBLE_EQ(three[1].y1, 100.0 / 3);
  EXPECT_DOUBLE_EQ(three[1].y2, 200.0 / 3);
  EXPECT_DOUBLE_EQ(three[2].y2, 100.0);

  // Boxes without area give nothing: never-set right/bottom, or equal edges.
  for (auto p : {para("x", 100, 200, 0, 0), para("x", 100, 200, 100, 260), para("x", 100, 200, 500, 200)})
    EXPECT_TRUE(_layout_text_lines(page_of({p})).empty());
  EXPECT_TRUE(_layout_text_lines(LayoutPage{}).empty());
  auto pic = std::make_shared<Picture>();
  EXPECT_TRUE(_layout_text_lines(page_of({pic})).empty());
}

// Lines of a page that leans more than its deskew have boxes overlapping a
// little; laid as they are, extraction glues a word of one to the other. They
// meet half way; lines side by side, or one mostly over the other, stay.
TEST(TextLayerLines, NeighbouringLinesThatOverlapALittleMeetHalfWay) {
  EXPECT_EQ(_layout_text_lines(page_of({para("верхняя строка", 100, 200, 500, 240),
                                        para("нижняя строка", 120, 230, 520, 270)})),
            (Lines{{100, 200, 500, 235, "верхняя строка"}, {120, 235, 520, 270, "нижняя строка"}}));
  // Given lower line first, the same.
  EXPECT_EQ(_layout_text_lines(page_of({para("нижняя", 120, 230, 520, 270), para("верхняя", 100, 200, 500, 240)})),
            (Lines{{120, 235, 520, 270, "нижняя"}, {100, 200, 500, 235, "верхняя"}}));
  const std::vector<std::pair<ParagraphPtr, ParagraphPtr>> kept = {
      {para("слева", 100, 200, 300, 240), para("справа", 320, 230, 520, 270)},  // side by side
      {para("одна", 100, 200, 500, 240), para("другая", 100, 215, 500, 255)},   // more than half over
      {para("строка", 100, 200, 500, 240), para("следующая", 100, 240, 500, 280)},  // touching only
  };
  for (const auto& [a, b] : kept) {
    const auto lines = _layout_text_lines(page_of({a, b}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].y2, a->bottom) << a->text;
    EXPECT_EQ(lines[1].y1, b->top) << b->text;
  }
}

TablePtr table(std::vector<std::vector<std::string>> rows, std::optional<BoxI> bbox,
               std::optional<std::vector<double>> ce = std::nullopt,
               std::optional<std::vector<double>> re = std::nullopt) {
  auto t = std::make_shared<Table>();
  t->rows = std::move(rows);
  t->bbox = bbox;
  t->col_edges = std::move(ce);
  t->row_edges = std::move(re);
  return t;
}

// A cell's line keeps clear of the cell's sides by 0.15 of its height, at
// most 0.05 of the cell's width, so that neighbouring cells never touch.
TEST(TextLayerLines, TableCellsFromEdgesOrAnEvenSplit) {
  EXPECT_EQ(_layout_text_lines(page_of({table({{"a", "b", "c"}, {"d", "e"}}, BoxI{0, 0, 300, 100})})),
            (Lines{{5, 0, 95, 50, "a"}, {105, 0, 195, 50, "b"}, {205, 0, 295, 50, "c"},
                   {7.5, 50, 142.5, 100, "d"}, {157.5, 50, 292.5, 100, "e"}}));
  EXPECT_EQ(_layout_text_lines(page_of({table({{"a", "b", "c"}}, BoxI{0, 0, 360, 100}, std::vector<double>{0, 120, 300})})),
            (Lines{{6, 0, 114, 100, "a"}, {129, 0, 291, 100, "b"}, {246, 0, 354, 100, "c"}}));
  // A blank cell keeps its neighbours in place.
  EXPECT_EQ(_layout_text_lines(page_of({table({{"a", " ", "c"}}, BoxI{0, 0, 300, 100})})),
            (Lines{{5, 0, 95, 100, "a"}, {205, 0, 295, 100, "c"}}));
  // Row edges used vertically, even split horizontally.
  EXPECT_EQ(_layout_text_lines(page_of({table({{"a"}, {"b"}}, BoxI{0, 0, 100, 100}, std::nullopt,
                                              std::vector<double>{0, 10, 90})})),
            (Lines{{1.5, 0, 98.5, 10, "a"}, {5, 10, 95, 90, "b"}}));
  EXPECT_TRUE(_layout_text_lines(page_of({table({{"a"}}, std::nullopt, std::vector<double>{0, 5},
                                                std::vector<double>{0, 5})})).empty());
  EXPECT_TRUE(_layout_text_lines(page_of({table({{"a", "b"}}, BoxI{0, 0, 100, 100}, std::vector<double>{0, 50, 50})}))
                  .size() == 1u);  // a column of no width gives nothing
}

// Recognition keeps the visual lines of a cell, or of a flowing paragraph, as
// one text: the line step lays it into the lines it took on the page, judged
// from the page's own lines, every word once and in order, instead of one
// line as tall as the box.
TEST(TextLayerLines, LongTextIsLaidIntoTheLinesItTookOnThePage) {
  // 12-pt type at 300 dpi: characters advance 23.3 px, a line stands 46 px.
  constexpr double ADV = 23.3;
  auto body = [&](const std::string& t, int top) {
    return para(t, 240, top, 240 + int(std::lround(ADV * double(text::length(t)))), top + 46);
  };
  const std::vector<std::string> prose = {
      "Поставщик обязуется передать покупателю товар в количестве и ассортименте,",
      "указанных в спецификации, а покупатель обязуется принять этот товар и оплатить",
      "его в сроки, установленные настоящим договором, на условиях и в порядке,",
      "предусмотренных разделом четвёртым договора, если стороны не договорятся",
      "иначе в письменной форме путём подписания дополнительного соглашения."};
  std::vector<Element> elements = {body(prose[0], 300), body(prose[1], 357), body(prose[2], 414)};
  ASSERT_TRUE(page_line_size(page_of(elements)));
  EXPECT_NEAR(page_line_size(page_of(elements))->advance, ADV, 0.1);
  EXPECT_EQ(page_line_size(page_of(elements))->height, 46);

  std::string flowing;
  for (const auto& l : prose) flowing += (flowing.empty() ? "" : " ") + l;
  struct Case {
    Element element;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // Cells of a ruled table whose text ran over two lines on the paper...
      {table({{"Разминка и упражнения на координацию движений"}}, BoxI{543, 567, 1380, 713}),
       {"Разминка и упражнения на", "координацию движений"}},
      {table({{"Младшая группа"}}, BoxI{236, 567, 543, 713}), {"Младшая", "группа"}},
      // ...and one that fits its cell.
      {table({{"Техника игры"}}, BoxI{1380, 713, 1921, 860}), {"Техника игры"}},
      // A flowing paragraph of the five lines above.
      {para(flowing, 240, 1000, 240 + int(ADV * 80), 1000 + 5 * 57), {}},
      // A paragraph one line tall whose type runs narrower than the page's
      // usual is still that one line, however long its text.
      {para(prose[3] + " " + prose[4], 240, 1400, 240 + int(0.85 * ADV * double(text::length(prose[3] + prose[4]))),
            1400 + 46),
       {prose[3] + " " + prose[4]}},
  };
  for (const auto& c : cases) {
    auto els = elements;
    els.push_back(c.element);
    Lines lines = _layout_text_lines(page_of(els));
    lines.erase(lines.begin(), lines.begin() + 3);  // the body lines themselves
    std::vector<std::string> texts;
    std::string joined;
    for (const auto& l : lines) {
      texts.push_back(l.text);
      joined += (joined.empty() ? "" : " ") + l.text;
    }
    if (!c.want.empty()) {
      EXPECT_EQ(texts, c.want);
    } else {
      // Where a line breaks is a guess; how many lines, and every word in
      // order, are not.
      EXPECT_EQ(texts.size(), prose.size());
      EXPECT_EQ(joined, flowing);
    }
    // Lines one under another, inside the box, about as tall as a line of
    // the page.
    for (size_t j = 0; j + 1 < lines.size(); ++j) EXPECT_LE(lines[j].y2, lines[j + 1].y1 + 1e-9);
    if (lines.size() > 1) {
      for (const auto& l : lines) EXPECT_LE(l.y2 - l.y1, 1.2 * 46 + 1e-9) << l.text;
    }
  }
  // Without lines of its own the page gives no measure; a short text in a
  // tall box still does not stand as tall as the box.
  EXPECT_FALSE(page_line_size(page_of({body(prose[0], 300)})));
  const Lines alone = _layout_text_lines(page_of({table({{"Разминка и упражнения на координацию движений"}},
                                                        BoxI{543, 567, 1380, 713})}));
  ASSERT_EQ(alone.size(), 2u);
  EXPECT_LT(alone[0].y2 - alone[0].y1, 146.0 / 1.5);
}

FormLine line_of(const std::string& text) {
  FormLine l;
  l.text = text;
  return l;
}

TEST(TextLayerLines, FormCellsOnTheGridAndElementOrder) {
  auto form = std::make_shared<FormTable>();
  form->xs = {10, 60, 110};
  form->ys = {5, 25, 45};
  FormCell tall;
  tall.r0 = 0, tall.r1 = 1, tall.c0 = 0, tall.c1 = 0;
  tall.lines = {line_of(""), line_of("first"), line_of("second")};
  FormCell past;
  past.c0 = 0, past.c1 = 2, past.r0 = 0, past.r1 = 0;
  past.text = "lost";
  FormCell empty_lines;
  empty_lines.c0 = 1, empty_lines.c1 = 1;
  empty_lines.text = "not used";
  empty_lines.lines = {line_of("")};
  FormCell own_text;
  own_text.c0 = 1, own_text.c1 = 1, own_text.r0 = 1, own_text.r1 = 1;
  own_text.text = "x\ny";
  form->cells = {tall, past, empty_lines, own_text};
  EXPECT_EQ(_layout_text_lines(page_of({form})), (Lines{{12.5, 5, 57.5, 25, "first"}, {12.5, 25, 57.5, 45, "second"},
                                                        {61.5, 25, 108.5, 35, "x"}, {61.5, 35, 108.5, 45, "y"}}));

  const auto lines = _layout_text_lines(page_of(
      {para("P", 0, 0, 10, 10), table({{"t1"}, {"t2"}}, BoxI{0, 20, 10, 40}), para("Q", 0, 50, 10, 60)}));
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"P", "t1", "t2", "Q"}));
}

TEST(TextLayerPage, TurnsAndPlacesLinesOnTheRaster) {
  const auto [x, y] = _rot_pt(150, 100, 100, 100, 90);
  EXPECT_NEAR(x, 100, 1e-9);
  EXPECT_NEAR(y, 50, 1e-9);

  LayoutPage lp = page_of({para("a", 150, 90, 170, 100)});
  lp.width_px = lp.height_px = 200;
  EXPECT_EQ(place_text_lines(lp, 200, 200), (std::vector<PlacedTextLine>{{150, 90, 170, 100, "a", 0.0}}));
  lp.skew_deg = 90;
  const auto turned = place_text_lines(lp, 200, 200);
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_NEAR(turned[0].x1, 100, 1e-9);
  EXPECT_NEAR(turned[0].y1, 140, 1e-9);
  EXPECT_NEAR(turned[0].x2, 120, 1e-9);
  EXPECT_NEAR(turned[0].y2, 150, 1e-9);
  EXPECT_EQ(turned[0].deg, 90.0);
  lp.skew_deg = -90;
  const auto back = place_text_lines(lp, 200, 200);
  EXPECT_NEAR(back[0].x1, 100, 1e-9);
  EXPECT_NEAR(back[0].y2, 50, 1e-9);
  EXPECT_EQ(back[0].deg, -90.0);

  // Each axis scales by itself; a frame size of 0 takes the raster's.
  LayoutPage scaled = page_of({para("a", 100, 100, 200, 150)});
  scaled.width_px = 400;
  scaled.height_px = 0;
  EXPECT_EQ(place_text_lines(scaled, 800, 300), (std::vector<PlacedTextLine>{{200, 100, 400, 150, "a", 0.0}}));
}

TEST(TextLayerPage, EncodesByColourModeOrEmbedsTheGivenJpeg) {
  LayoutPage lp = page_of({para("слово", 10, 10, 90, 30)});
  const cv::Mat grey(40, 100, CV_8UC1, cv::Scalar(200));
  const cv::Mat rgba(40, 100, CV_8UC4, cv::Scalar(10, 20, 30, 0));
  const cv::Mat rgb16(40, 100, CV_16UC3, cv::Scalar(1000, 2000, 3000));
  auto image_stream = [](const Bytes& pdf) {
    const size_t at = pdf.find("4 0 obj\n");
    const size_t len_at = pdf.find("/Length ", at) + 8;
    const size_t len = std::stoul(pdf.substr(len_at));
    return pdf.substr(pdf.find("stream\n", len_at) + 7, len);
  };
  auto components = [&](const Bytes& pdf) {
    const Bytes jpeg = image_stream(pdf);
    return cv::imdecode(cv::Mat(1, int(jpeg.size()), CV_8UC1, const_cast<char*>(jpeg.data())), cv::IMREAD_UNCHANGED)
        .channels();
  };
  const Bytes g = _textlayer_page_bytes(grey, lp, 72, 28.8, 85);
  EXPECT_NE(g.find("/DeviceGray"), std::string::npos);
  EXPECT_EQ(components(g), 1);
  for (const cv::Mat& m : {rgba, rgb16}) {
    const Bytes c = _textlayer_page_bytes(m, lp, 72, 28.8, 85);
    EXPECT_NE(c.find("/DeviceRGB"), std::string::npos);
    EXPECT_EQ(components(c), 3);
  }
  const Bytes own = "\xFF\xD8 own bytes \xFF\xD9";
  const Bytes given = _textlayer_page_bytes(grey, lp, 72, 28.8, 85, own);
  EXPECT_EQ(image_stream(given), own);
  EXPECT_NE(given.find("/DeviceGray"), std::string::npos);
  EXPECT_NE(given.find("/Width 100 /Height 40"), std::string::npos);
}

// A scanned page as recognition sees it: a level page drawn with real type,
// one paragraph per printed line boxed around its ink, a ruled table whose
// cell holds two printed lines as one text, and the raster the scanner made:
// the page turned clockwise by `skew`. Recognition levelled it again, or (not
// `levelled`) read it as it lay, each line boxed around its slanting ink; it
// then found no table on the page.
struct ScannedPage {
  static constexpr int W = 1240, H = 1754, PX = 25;  // A4 at 150 dpi, 12-pt type
  cv::Mat raster;
  LayoutPage lp;
  std::vector<textpass_test::DrawnWord> words;  // on the raster, boxes turned with it
  std::vector<std::string> lines;                // the printed lines in reading order
  std::vector<std::string> cells;                // the table's cell texts

  explicit ScannedPage(double skew, bool levelled = true) {
    using textpass_test::DrawnWord;
    cv::Mat page(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
    const textpass_test::TextPen pen(PX);
    lp.page_number = 1;
    lp.width_px = W;
    lp.height_px = H;
    lp.dpi = 150;
    lp.skew_deg = levelled ? skew : 0.0;
    std::vector<DrawnWord> level;
    std::vector<std::pair<ParagraphPtr, std::vector<DrawnWord>>> boxed;  // each paragraph and its words
    // A printed word stands as wide as its letters and as tall as its line's
    // type, as a reader selects it.
    auto keep = [&](std::vector<DrawnWord> drawn) {
      const cv::Rect b = textpass_test::ink_box(drawn);
      for (auto& w : drawn) w.box = cv::Rect(w.box.x, b.y, w.box.width, b.height);
      level.insert(level.end(), drawn.begin(), drawn.end());
    };
    auto paragraph = [&](const std::vector<DrawnWord>& drawn, const std::string& text) {
      const cv::Rect b = textpass_test::ink_box(drawn);
      lp.elements.push_back(para(text, b.x, b.y, b.x + b.width, b.y + b.height));
      boxed.emplace_back(element_as<Paragraph>(lp.elements.back()), drawn);
      keep(drawn);
      lines.push_back(text);
    };
    auto line = [&](const std::string& text, int x, int baseline) { paragraph(pen.line(page, text, x, baseline), text); };
    const std::string title = "Договор поставки № 17";
    line(title, (W - pen.measure(title)) / 2, 160);
    line("Поставщик обязуется передать покупателю товар в количестве и ассортименте,", 120, 240);
    line("указанных в спецификации, а покупатель обязуется принять этот товар", 120, 280);
    line("и оплатить его в сроки, установленные настоящим договором.", 120, 320);
    // A justified line: its blanks about twice as wide as the type is tall.
    const std::vector<std::string> spread = {"Стороны", "договорились", "изложить", "нижеследующие",
                                             "условия", "договора:"};
    int inked = 0;
    for (const auto& w : spread) inked += pen.measure(w);
    std::vector<int> xs;
    for (size_t k = 0, x = 120; k < spread.size(); ++k) {
      xs.push_back(int(x));
      x += size_t(pen.measure(spread[k]) + (1000 - inked) / int(spread.size() - 1));
    }
    paragraph(pen.words(page, spread, xs, 380), text::join(spread, " "));
    // The table: two columns, two rows; one cell's text ran over two lines.
    const std::vector<double> ce = {120, 520, 1120}, re = {440, 540, 600};
    for (double x : ce) cv::line(page, {int(x), 440}, {int(x), 600}, cv::Scalar(0, 0, 0), 2);
    for (double y : re) cv::line(page, {120, int(y)}, {1120, int(y)}, cv::Scalar(0, 0, 0), 2);
    auto cell = [&](const std::vector<std::pair<std::string, int>>& parts, int x) {
      std::string text;
      for (const auto& [t, baseline] : parts) {
        keep(pen.line(page, t, x, baseline));
        text += (text.empty() ? "" : " ") + t;
      }
      cells.push_back(text);
      return text;
    };
    auto table = std::make_shared<Table>();
    table->rows = {{cell({{"Наименование", 480}}, 140), cell({{"очень мощный редактор", 480}, {"текстов", 520}}, 540)},
                   {cell({{"Время", 580}}, 140), cell({{"5 мин", 580}}, 540)}};
    table->bbox = BoxI{120, 440, 1120, 600};
    table->col_edges = ce;
    table->row_edges = re;
    lp.elements.push_back(table);
    line("Оплата производится ежемесячно на основании акта оказанных услуг.", 120, 660);

    // The scanner's turn, clockwise as seen, about the page's centre.
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(W / 2.0f, H / 2.0f), -skew, 1.0);
    cv::warpAffine(page, raster, turn, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(255, 255, 255));
    auto turned = [&](const cv::Rect& box) {
      std::vector<cv::Point2f> corners = {cv::Point2f(box.tl()), cv::Point2f(box.br()),
                                          cv::Point2f(float(box.x), float(box.br().y)),
                                          cv::Point2f(float(box.br().x), float(box.y))};
      cv::transform(corners, corners, turn);
      return cv::boundingRect(corners);
    };
    for (auto w : level) {
      w.box = turned(w.box);
      words.push_back(w);
    }
    if (!levelled) {
      for (auto& [p, drawn] : boxed) {
        cv::Rect b;
        for (const auto& w : drawn) b = b.area() ? (b | turned(w.box)) : turned(w.box);
        p->left = b.x, p->top = b.y, p->right = b.br().x, p->bottom = b.br().y;
      }
      std::erase_if(lp.elements, [](const Element& e) { return kind_of(e) == "table"; });
      std::erase_if(words, [&](const textpass_test::DrawnWord& w) {
        for (const auto& c : cells)
          for (const auto& t : text::split_ws(c))
            if (t == w.text) return true;
        return false;
      });
      cells.clear();
    }
  }

  double w_pt() const { return W * 72.0 / 150.0; }
  double h_pt() const { return H * 72.0 / 150.0; }
};

double iou(const cv::Rect2d& a, const cv::Rect2d& b) {
  const double inter = (a & b).area();
  return inter / (a.area() + b.area() - inter);
}

// What a user does first with the preview of a slightly turned scan: copy the
// text or run an extractor on it. Every line reads as a line, in the order of
// the page, each cell's text in one piece and every word whole; the hidden
// words lie over the printed ones.
TEST(TextLayerPage, ATurnedScanReadsInOrderWithEveryWordOverItsInk) {
  for (const auto& [skew, levelled] :
       {std::pair{0.0, true}, {0.8, true}, {-1.5, true}, {1.2, false}, {2.5, true}, {-2.2, true}}) {
    SCOPED_TRACE("skew " + std::to_string(skew) + (levelled ? "" : ", read as it lay"));
    const ScannedPage scan(skew, levelled);
    docbase::TempDir dir("textpass-turned");
    const fs::path pdf = dir.path() / "preview.pdf";
    textpass_test::write_bytes(pdf, _textlayer_page_bytes(scan.raster, scan.lp, scan.w_pt(), scan.h_pt(), 85));
    EXPECT_TRUE(textpass_test::qpdf_clean(pdf));

    // Extraction's lines, white space as single blanks.
    const auto r = docbase::run_process({"pdftotext", pdf.string(), "-"});
    ASSERT_EQ(r.exit_code, 0);
    std::vector<std::string> got;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
      if (!text::strip(l).empty()) got.push_back(text::join(text::split_ws(l), " "));
    std::string all;
    for (const auto& l : got) all += l + "\n";
    size_t at = 0;
    for (const auto& want : scan.lines) {
      const auto it = std::find(got.begin() + long(at), got.end(), want);
      EXPECT_NE(it, got.end()) << "not a line in order: " << want << "\n" << all;
      if (it != got.end()) at = size_t(it - got.begin()) + 1;
    }
    std::string flat = text::join(text::split_ws(r.out), " ");
    for (const auto& c : scan.cells) EXPECT_NE(flat.find(c), std::string::npos) << c << "\n" << all;

    // Each hidden word over its printed word.
    const auto pages = textpass_test::pdftotext_bbox(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].words.size(), scan.words.size());
    const double k = 150.0 / 72.0;
    for (const auto& w : pages[0].words) {
      const cv::Rect2d layer(w.x0 * k, w.y0 * k, (w.x1 - w.x0) * k, (w.y1 - w.y0) * k);
      double best = 0;
      for (const auto& d : scan.words)
        if (d.text == w.text) best = std::max(best, iou(layer, cv::Rect2d(d.box)));
      EXPECT_GE(best, 0.5) << w.text;
    }
  }
}

// The lines a paragraph or cell is laid on are the lines the page shows: a
// cell's two printed lines give two lines, each with the words printed on
// it, one under the other; a paragraph one line tall stays one line.
TEST(TextLayerPage, TextIsLaidOnThePrintedLinesOfItsBox) {
  const ScannedPage scan(0.8);
  const PageInk ink(scan.raster, scan.lp);
  const Lines lines = _layout_text_lines(scan.lp, &ink);
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  std::vector<std::string> want = {scan.lines.begin(), scan.lines.end() - 1};
  for (const auto& t : {"Наименование", "очень мощный редактор", "текстов", "Время", "5 мин"}) want.push_back(t);
  want.push_back(scan.lines.back());
  EXPECT_EQ(texts, want);
  for (size_t j = 0; j + 1 < lines.size(); ++j) {
    if (lines[j].x2 <= lines[j + 1].x1 || lines[j + 1].x2 <= lines[j].x1) continue;  // side by side
    EXPECT_LE(lines[j].y2, lines[j + 1].y1 + 1.0) << lines[j].text << " / " << lines[j + 1].text;
  }
  for (const auto& l : lines) {
    EXPECT_FALSE(l.words.empty()) << l.text;
    EXPECT_LT(l.y2 - l.y1, 2.0 * ScannedPage::PX) << l.text;
  }
}

// Numbers in a table, words of small letters: their ink stands lower than
// the page's type, but their hidden text stands as tall as the type, from
// the height of capitals down to the bottoms of descenders, as a reader
// selects it and as the lines around it stand, on a page with paragraphs or
// one that is all table.
TEST(TextLayerPage, ShortInkStandsAsTallAsTheType) {
  constexpr int W = 2480, H = 1500, PX = 46;  // 300 dpi, 11-pt type
  const textpass_test::TextPen pen(PX);
  struct Row {
    std::string number, name;
  };
  const std::vector<Row> rows = {{"1.1", "Устройство компьютера"}, {"1.2", "Файлы и папки"},
                                 {"2.1", "Текстовый редактор"}, {"214", "Оформление документа"},
                                 {"305", "Формулы и диаграммы"}, {"306", "группы и списки"}};
  for (const bool paragraphs : {false, true}) {
    SCOPED_TRACE(paragraphs ? "with one-line paragraphs" : "a page that is all table");
    cv::Mat page(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
    LayoutPage lp;
    lp.page_number = 1;
    lp.width_px = W;
    lp.height_px = H;
    lp.dpi = 300;
    if (paragraphs) {
      for (int k = 0; k < 3; ++k) {
        const std::string text = "Группа первого курса, осенний семестр, занятие " + std::to_string(k + 1);
        const cv::Rect b = textpass_test::ink_box(pen.line(page, text, 240, 160 + 75 * k));
        lp.elements.push_back(para(text, b.x, b.y, b.br().x, b.br().y));
      }
    }
    const double top = 440, pitch = 110;
    std::vector<double> re = {top};
    std::vector<cv::Rect> numbers;  // the ink of each number
    for (size_t r = 0; r < rows.size(); ++r) {
      const int baseline = int(top + pitch * double(r + 1) - 34);
      numbers.push_back(textpass_test::ink_box(pen.line(page, rows[r].number, 280, baseline)));
      pen.line(page, rows[r].name, 680, baseline);
      re.push_back(top + pitch * double(r + 1));
    }
    const std::vector<double> ce = {240, 640, 2200};
    for (double x : ce) cv::line(page, {int(x), int(re.front())}, {int(x), int(re.back())}, cv::Scalar(0, 0, 0), 3);
    for (double y : re) cv::line(page, {240, int(y)}, {2200, int(y)}, cv::Scalar(0, 0, 0), 3);
    std::vector<std::vector<std::string>> cells;
    for (const auto& r : rows) cells.push_back({r.number, r.name});
    lp.elements.push_back(table(cells, BoxI{240, int(re.front()), 2200, int(re.back())}, ce, re));

    const PageInk ink(page, lp);
    const Lines lines = _layout_text_lines(lp, &ink);
    std::vector<double> type;  // the heights of the lines whose letters descend
    for (const auto& l : lines)
      if (l.text.find("у") != std::string::npos || l.text.find("р") != std::string::npos) type.push_back(l.y2 - l.y1);
    ASSERT_FALSE(type.empty());
    std::sort(type.begin(), type.end());
    const double type_h = type[type.size() / 2];
    for (size_t r = 0; r < rows.size(); ++r) {
      const auto it = std::find_if(lines.begin(), lines.end(), [&](const TextLayerLine& l) { return l.text == rows[r].number; });
      ASSERT_NE(it, lines.end()) << rows[r].number;
      const cv::Rect& ink_of = numbers[r];
      // As tall as the type, over the number's ink and reaching below its
      // baseline as descenders would.
      EXPECT_GE(it->y2 - it->y1, 0.9 * type_h) << it->text;
      EXPECT_LE(it->y2 - it->y1, 1.1 * type_h) << it->text;
      EXPECT_LE(it->y1, ink_of.y + 1.0) << it->text;
      EXPECT_GE(it->y2, ink_of.br().y + 0.1 * type_h) << it->text;
    }
    // Small letters that reach no higher than an x, with descenders: as tall
    // as the type all the same, up from the bottoms of their descenders.
    const auto low = std::find_if(lines.begin(), lines.end(), [](const TextLayerLine& l) { return l.text == "группы и списки"; });
    ASSERT_NE(low, lines.end());
    EXPECT_NEAR(low->y2 - low->y1, type_h, 0.1 * type_h);
  }
}

// The words of one printed line on `page`, recognised as one paragraph boxed
// by `box`, each stand over their own ink (`ink`, one box a word): the span
// the layer gives a word covers its ink across with IoU >= 0.8.
void expect_words_over_ink(const cv::Mat& page, const std::vector<std::string>& words,
                           const std::vector<cv::Rect>& ink, const cv::Rect& box) {
  LayoutPage lp = page_of({para(text::join(words, " "), box.x, box.y, box.br().x, box.br().y)});
  lp.width_px = page.cols;
  lp.height_px = page.rows;
  const PageInk page_ink(page, lp);
  const Lines lines = _layout_text_lines(lp, &page_ink);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].words.size(), words.size());
  for (size_t k = 0; k < words.size(); ++k) {
    const double a = lines[0].x1 + lines[0].words[k].start, b = lines[0].x1 + lines[0].words[k].end;
    const double l = ink[k].x, r = ink[k].br().x;
    const double inter = std::min(b, r) - std::max(a, l), uni = std::max(b, r) - std::min(a, l);
    EXPECT_GE(inter / uni, 0.8) << words[k];
  }
}

// A list's bullet or dash that recognition left out of a line's text is ink
// before its first word: the words stand after it, each over its own ink,
// not shifted by one onto the mark.
TEST(TextLayerPage, WordsStandAfterAMarkTheTextLacks) {
  constexpr int W = 1240, H = 200, PX = 25;
  const textpass_test::TextPen pen(PX);
  const std::vector<std::string> words = {"Посещать", "объект", "не", "реже", "двух", "раз", "в", "сутки"};
  for (const std::string mark : {"•", "—", ""}) {
    SCOPED_TRACE("mark «" + mark + "»");
    cv::Mat page(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
    std::vector<std::string> drawn_words = words;
    std::vector<int> xs;
    int x = 160;
    if (!mark.empty()) {
      drawn_words.insert(drawn_words.begin(), mark);
      xs.push_back(120);
    }
    for (const auto& w : words) {
      xs.push_back(x);
      x += pen.measure(w) + pen.measure(" ");
    }
    auto drawn = pen.words(page, drawn_words, xs, 100);
    const cv::Rect box = textpass_test::ink_box(drawn);
    if (!mark.empty()) drawn.erase(drawn.begin());
    std::vector<cv::Rect> ink;
    for (const auto& d : drawn) ink.push_back(d.box);
    expect_words_over_ink(page, words, ink, box);
  }
}

// A photograph may show a point or a comma further from its word than the
// words stand from one another ("пр .,  д .  2"): no word begins with one, so
// each word still stands over its own ink, its punctuation with it, and a
// word of one small letter is still a word.
TEST(TextLayerPage, PunctuationSetApartStaysWithItsWord) {
  constexpr int W = 1400, H = 200, PX = 25;
  const textpass_test::TextPen pen(PX);
  const std::vector<std::string> words = {"Получатель", "АО", "«Бета»,", "г.", "Москва,", "и", "Невский", "пр.,", "д.", "2"};
  const int blank = pen.measure(" ");
  for (const int point_gap : {0, blank + 3}) {  // pixels before each point or comma after a letter
    SCOPED_TRACE(point_gap);
    cv::Mat page(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
    // Each word drawn as its letters and its punctuation, side by side.
    std::vector<std::string> pieces;
    std::vector<int> xs;
    std::vector<size_t> word_of;
    int x = 60;
    for (size_t k = 0; k < words.size(); ++k) {
      const std::string& w = words[k];
      size_t cut = w.size();
      while (cut > 0 && (w[cut - 1] == '.' || w[cut - 1] == ',')) --cut;
      for (const std::string& piece : {w.substr(0, cut), w.substr(cut)}) {
        if (piece.empty()) continue;
        if (!pieces.empty() && word_of.back() == k) x += point_gap;
        pieces.push_back(piece);
        xs.push_back(x);
        word_of.push_back(k);
        x += pen.measure(piece);
      }
      x += blank;
    }
    const auto drawn = pen.words(page, pieces, xs, 100);
    std::vector<cv::Rect> ink(words.size());
    for (size_t i = 0; i < drawn.size(); ++i) ink[word_of[i]] |= drawn[i].box;
    expect_words_over_ink(page, words, ink, textpass_test::ink_box(drawn));
  }
}

// Two columns a narrow gutter apart, the right one's lines half a line lower
// than the left one's, every line its own paragraph as recognition may give
// them; some lines of small letters only stand no higher than an x. An
// extractor reads the left column whole, then the right one, each line in
// order: the lines stand at one height, so each column reads as one block,
// and the facing ends keep clear of the other column's lines a row apart.
TEST(TextLayerPage, ColumnsBesideANarrowGutterReadOneAfterTheOther) {
  constexpr int W = 1240, H = 900, PX = 25;  // 150 dpi, 12-pt type
  const textpass_test::TextPen pen(PX);
  const std::vector<std::string> left = {"Система использует фоновый процесс",  "для обработки ключей и паролей,",
                                         "пусть он сначала увидит их сам",     "Обычно процесс запускается при",
                                         "входе пользователя в систему и",     "работает, пока он не выйдет."};
  const std::vector<std::string> right = {"Если Вы столкнулись с этой",    "проблемой, обратитесь к",
                                          "нашему системному специалисту", "В качестве временного решения",
                                          "можно отключить эту проверку",  "в настройках программы."};
  cv::Mat page(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
  std::vector<Element> elements;
  // Each column set justified: its words spread over the column's width.
  auto column = [&](const std::vector<std::string>& lines, int x, int width, int first_baseline) {
    for (size_t k = 0; k < lines.size(); ++k) {
      const auto words = text::split_ws(lines[k]);
      int letters = 0;
      for (const auto& w : words) letters += pen.measure(w);
      const double blank = double(width - letters) / double(words.size() - 1);
      std::vector<int> xs;
      double at = x;
      for (const auto& w : words) {
        xs.push_back(int(at));
        at += pen.measure(w) + blank;
      }
      const cv::Rect b = textpass_test::ink_box(pen.words(page, words, xs, first_baseline + 33 * int(k)));
      elements.push_back(para(lines[k], b.x, b.y, b.br().x, b.br().y));
    }
  };
  column(left, 80, 520, 150);
  column(right, 80 + 520 + PX * 3 / 4, 520, 150 + 16);
  LayoutPage lp = page_of(std::move(elements));
  lp.width_px = W;
  lp.height_px = H;
  lp.dpi = 150;

  const std::string read = preview_text(page, lp);
  std::vector<std::string> got, want = left;
  want.insert(want.end(), right.begin(), right.end());
  std::istringstream in(read);
  for (std::string l; std::getline(in, l);)
    if (!text::strip(l).empty()) got.push_back(text::join(text::split_ws(l), " "));
  EXPECT_EQ(got, want) << read;
}

// Recognition read one printed line as two paragraphs, the later box
// stretched back over the earlier one's words (a speck at the line's start
// taken for a character of it). The later text keeps to the part of the line
// the earlier leaves free: laid over the same words, the two hidden texts
// run into each other and an extractor cuts both into pieces.
TEST(TextLayerPage, ALineReadAsTwoOverlappingParagraphsKeepsEveryWord) {
  constexpr int W = 1240, H = 200, PX = 25;
  const textpass_test::TextPen pen(PX);
  const std::vector<std::string> words = {"Гражданин", "Российской", "Федерации", "Воронцов",
                                          "Алексей",   "Петрович,",  "именуемый", "в"};
  cv::Mat page(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
  const auto drawn = pen.line(page, text::join(words, " "), 60, 100);
  ASSERT_EQ(drawn.size(), words.size());
  const cv::Rect all = textpass_test::ink_box(drawn);
  const cv::Rect first = textpass_test::ink_box({drawn.begin(), drawn.begin() + 5});
  const std::string head = text::join({words.begin(), words.begin() + 5}, " ");
  const std::string tail = text::join({words.begin() + 5, words.end()}, " ");
  LayoutPage lp = page_of({para(head, first.x, first.y - 4, first.br().x, first.br().y + 2),
                           para(tail, all.x, first.y + 2, all.br().x, all.br().y + 2)});
  lp.width_px = W;
  lp.height_px = H;
  lp.dpi = 150;

  const Lines lines = _layout_text_lines(lp);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_GE(lines[1].x1, lines[0].x2);
  EXPECT_EQ(lines[1].text, tail);

  const std::string read = preview_text(page, lp);
  EXPECT_EQ(text::split_ws(read), words) << read;
}

// A date at the left margin and a signature at the right, lower by a few
// pixels as a photographed sheet shows it, read by recognition as one line:
// the layer lays them as two lines, each on its own ink, every word over its
// own ink (a cut between words counted by letters along the whole line fell
// inside the year and laid the last words on the date's end); an extractor
// still reads the date, then the signature. Words a usual blank apart stay
// one line.
TEST(TextLayerPage, ALineBrokenByAWideBlankStandsOnEachPartsOwnInk) {
  constexpr int W = 1700, H = 240, PX = 25;
  const textpass_test::TextPen pen(PX);
  const std::vector<std::string> date = {"«28»", "августа", "2026", "г."}, sign = {"И.", "И.", "Смирнов"};
  for (const int drop : {0, 12}) {
    SCOPED_TRACE(drop);
    cv::Mat page(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
    auto drawn = pen.line(page, text::join(date, " "), 80, 100);
    const auto right = pen.line(page, text::join(sign, " "), 1350, 100 + drop);
    drawn.insert(drawn.end(), right.begin(), right.end());
    ASSERT_EQ(drawn.size(), 7u);
    const cv::Rect box = textpass_test::ink_box(drawn);
    std::vector<std::string> words = date;
    words.insert(words.end(), sign.begin(), sign.end());
    LayoutPage lp = page_of({para(text::join(words, " "), box.x, box.y - 2, box.br().x, box.br().y + 2)});
    lp.width_px = W;
    lp.height_px = H;
    lp.dpi = 150;
    const PageInk ink(page, lp);
    const Lines lines = _layout_text_lines(lp, &ink);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, text::join(date, " "));
    EXPECT_EQ(lines[1].text, text::join(sign, " "));
    size_t k = 0;
    for (const auto& l : lines) {
      ASSERT_EQ(l.words.size(), text::split_ws(l.text).size()) << l.text;
      for (const auto& span : l.words) {
        const cv::Rect& own = drawn[k++].box;
        const double a = l.x1 + span.start, b = l.x1 + span.end;
        const double inter = std::min<double>(b, own.br().x) - std::max<double>(a, own.x);
        EXPECT_GE(inter / (std::max<double>(b, own.br().x) - std::min<double>(a, own.x)), 0.8) << drawn[k - 1].text;
      }
      // The part stands at the height of its own ink.
      const cv::Rect ink_of = textpass_test::ink_box({drawn.begin() + long(k - l.words.size()), drawn.begin() + long(k)});
      EXPECT_NEAR(l.y1, ink_of.y, 2.0) << l.text;
      EXPECT_NEAR(l.y2, ink_of.br().y, 2.0) << l.text;
    }
    const std::string read = preview_text(page, lp);
    EXPECT_EQ(text::split_ws(read), words) << read;
  }
  // The same words a usual blank apart are one line.
  cv::Mat page(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
  const auto drawn = pen.line(page, "«28» августа 2026 г. И. И. Смирнов", 80, 100);
  const cv::Rect box = textpass_test::ink_box(drawn);
  LayoutPage lp = page_of({para("«28» августа 2026 г. И. И. Смирнов", box.x, box.y - 2, box.br().x, box.br().y + 2)});
  lp.width_px = W;
  lp.height_px = H;
  const PageInk ink(page, lp);
  EXPECT_EQ(_layout_text_lines(lp, &ink).size(), 1u);
}

// A photographed contract turned by about two degrees, its centred title
// falling towards the next row, where the town stands at the left and the
// date at the right. Read along the slant the title is a row above the town;
// across the page the title's far end reaches a little into the town's
// height. Extraction reads the title first, then the town, then the text
// under them.
TEST(TextLayerPage, ATitleFallingTowardsTheNextRowIsReadBeforeIt) {
  constexpr int W = 1240, H = 800, PX = 25;  // 150 dpi, 12-pt type
  const textpass_test::TextPen pen(PX);
  const std::string title = "возмездного оказания услуг по охране объекта", date = "«12» марта 2026 г.";
  const std::vector<std::string> body = {"Общество с ограниченной ответственностью «Северный склад», именуемое",
                                         "в дальнейшем «Заказчик», в лице директора Орловой Полины Павловны,",
                                         "действующей на основании устава, с одной стороны, и индивидуальный"};
  // The turn, and how far the town's baseline stands under the title's.
  for (const auto& [skew, pitch] : {std::pair{1.8, 44}, {1.85, 45}}) {
    SCOPED_TRACE("skew " + std::to_string(skew));
    cv::Mat level(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
    LayoutPage lp = page_of({});
    lp.width_px = W;
    lp.height_px = H;
    lp.dpi = 150;
    lp.skew_deg = skew;
    auto line = [&](const std::string& text, int x, int baseline) {
      const cv::Rect b = textpass_test::ink_box(pen.line(level, text, x, baseline));
      lp.elements.push_back(para(text, b.x, b.y, b.br().x, b.br().y));
    };
    line("ДОГОВОР № 17/26", (W - pen.measure("ДОГОВОР № 17/26")) / 2, 150);
    line(title, (W - pen.measure(title)) / 2, 200);
    line("г. Тверь", 100, 200 + pitch);
    line(date, 1140 - pen.measure(date), 200 + pitch);
    for (size_t k = 0; k < body.size(); ++k) line(body[k], 100, 300 + 34 * int(k));
    cv::Mat raster;
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(W / 2.0f, H / 2.0f), -skew, 1.0);
    cv::warpAffine(level, raster, turn, level.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));

    std::vector<std::string> got;
    std::istringstream in(preview_text(raster, lp));
    for (std::string l; std::getline(in, l);)
      if (!text::strip(l).empty()) got.push_back(text::join(text::split_ws(l), " "));
    std::string all;
    for (const auto& l : got) all += l + "\n";
    const auto at = [&](const std::string& part) {
      return std::find_if(got.begin(), got.end(),
                          [&](const std::string& l) { return l.find(part) != std::string::npos; }) -
             got.begin();
    };
    EXPECT_LT(at(title), at("г. Тверь")) << all;
    EXPECT_LT(at("г. Тверь"), at(body[0])) << all;
  }
}

}  // namespace
}  // namespace orvanta::textpass
