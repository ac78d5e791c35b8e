// The writers bench's judging of a written form page against its scan: the
// lines of a signature block parted into halves stand against their half.
#include <gtest/gtest.h>

#include "../bench/page_agreement.hpp"

using namespace orvanta;
using bench::ScanLine;

namespace {

// A written line: its words from `x0` on, 5 pt a letter and a space between
// words, on the baseline `y` of page 0.
struct Written {
  std::string text;
  double x0, y;
};

// The PDF words of the written lines, and per scanned line the words written
// for it (scanned line i is written as written line i).
struct Page {
  pagemind::testing::PdfText pdf;
  std::vector<std::vector<size_t>> match;
};

Page written(const std::vector<Written>& lines) {
  Page p;
  p.pdf.pages.push_back({842, 595});
  for (size_t i = 0; i < lines.size(); ++i) {
    double x = lines[i].x0;
    p.match.emplace_back();
    for (const auto& w : text::split_ws(lines[i].text)) {
      const double wide = 5.0 * static_cast<double>(text::length(w));
      p.match.back().push_back(p.pdf.words.size());
      p.pdf.words.push_back({w, 0, x, lines[i].y - 10, x + wide, lines[i].y, static_cast<int>(i)});
      x += wide + 2.5;
    }
  }
  return p;
}

ScanLine scanned(const std::string& text, double x0, double x1, double y0, int pane = 0) {
  ScanLine l;
  l.text = text;
  l.x0 = x0, l.x1 = x1, l.y0 = y0, l.y1 = y0 + 30;
  l.pane = pane;
  return l;
}

}  // namespace

// A waybill's signature block in two halves under a rule: the right half's
// longest line ends at the page's right edge on the scan, though it is set at
// the left of its half; written half beside half it ends short of the edge.
// It stands at the left of its half both times. A line set at the right of the
// page still counts as such.
TEST(WritersBenchAgreement, SignatureHalvesStandAgainstTheirHalf) {
  const std::vector<ScanLine> scan = {
      scanned("Утверждена постановлением Госкомстата России", 2300, 3290, 60),
      scanned("Товарная накладная имеет приложение на 1 листе и содержит пять порядковых номеров записей; товар "
              "принят без претензий к качеству и количеству",
              100, 3290, 120),
      scanned("Отпуск груза разрешил: директор ____ Петров А. В.", 100, 1000, 300, 1),
      scanned("По доверенности № 31 от 11.03.2024", 1700, 2300, 300, 2),
      scanned("М. П. «12» марта 2024 года", 100, 500, 340, 1),
      scanned("Груз получил грузополучатель: директор ____ Смирнов И. П.", 1700, 3290, 340, 2)};
  const auto text_w = [](const std::string& t) {
    return 5.0 * static_cast<double>(text::length(t)) - 2.5 * static_cast<double>(text::split_ws(t).size() - 1);
  };
  const Page p = written({{scan[0].text, 50 + text_w(scan[1].text) - text_w(scan[0].text), 40},
                          {scan[1].text, 50, 60},
                          {scan[2].text, 50, 100},
                          {scan[3].text, 400, 100},
                          {scan[4].text, 50, 112},
                          {scan[5].text, 400, 112}});
  const bench::Agreement a = bench::agree(scan, p.match, p.pdf);
  EXPECT_EQ(a.right_n, 1);
  EXPECT_EQ(a.right_ok, 1);
  EXPECT_EQ(a.align_ok, a.align_n);
  EXPECT_EQ(a.align_n, 6);
}

// The lines of a paragraph are read as one over a table's cells, which set
// their rows tighter and several to a row: the pitch is the text's. Two
// lines a blank line apart on a page of few lines (a supplier and a buyer)
// are two paragraphs.
TEST(WritersBenchAgreement, TheTextsPitchIsNoTablesCells) {
  std::vector<ScanLine> scan = {
      scanned("Мы, нижеподписавшиеся, представитель Исполнителя и представитель Заказчика, составили", 100, 2300, 100),
      scanned("настоящий акт о том, что Исполнитель оказал, а Заказчик принял следующие услуги по", 100, 2300, 145),
      scanned("договору.", 100, 400, 190)};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      ScanLine cell = scanned("ячейка", 120 + 500 * c, 400 + 500 * c, 300 + 32 * r);
      cell.cell = true;
      scan.push_back(cell);
    }
  const bench::ScanLayout s = bench::read_scan(scan);
  EXPECT_EQ(s.next[0], 1);
  EXPECT_EQ(s.next[1], 2);

  const std::vector<ScanLine> parties = {
      scanned("Поставщик: ООО «Северный склад», г. Тверь, ул. Заводская, д. 8, ИНН 6950123456", 100, 2300, 100),
      scanned("Покупатель: индивидуальный предприниматель Смирнов Иван Ильич", 100, 1700, 175)};
  EXPECT_EQ(bench::read_scan(parties).next[0], -1);
}
