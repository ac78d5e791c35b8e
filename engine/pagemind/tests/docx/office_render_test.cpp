// One document built from every building block, checked from outside: each
// XML part through xmllint, the whole file opened by LibreOffice, every cell's
// text found in the PDF, and the pictures placed at their sizes.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "../../../docx/tests/office_check.hpp"
#include "docx/blocks.hpp"
#include "orvanta/docbase/process.hpp"

namespace orvanta::pagemind {
namespace {

namespace fs = std::filesystem;
namespace check = orvanta::docx::testing;

Paragraph para(std::string text, double pt, std::string align = "left") {
  Paragraph p;
  p.text = std::move(text);
  p.font_pt = pt;
  p.align = std::move(align);
  return p;
}

PicturePtr picture(int w, int h, int dpi) {
  auto p = std::make_shared<Picture>();
  p->image = cv::Mat(h, w, CV_8UC3, cv::Scalar(40, 90, 160));
  p->image(cv::Rect(w / 4, h / 4, w / 2, h / 2)).setTo(cv::Scalar(250, 250, 20));
  p->dpi = dpi;
  return p;
}

TEST(DocxOfficeRender, BlocksOpenInLibreOfficeWithTextAndPictureSizes) {
  const ExportContext ctx;
  docx::Document doc;
  std::vector<std::string> texts;  // every text the PDF must show

  auto heading = para("Сводная ведомость", 16);
  heading.style = "Heading 1";
  _render_paragraph(doc.body(), heading);
  texts.push_back("Сводная ведомость");
  auto body = para("Обычный абзац с прямым форматированием", 12, "justify");
  body.italic = true;
  _render_paragraph(doc.body(), body);
  texts.push_back("Обычный абзац с прямым форматированием");

  // An ordinary table with spans, a merged column, cell paragraphs and a
  // cell picture, laid out for the band text width.
  Table t;
  t.rows = {{"Код", "Наименование", "Кол", "Цена"},
            {"A1", "Болт", "10", "5"},
            {"A2", "Гайка", "20", "3"},
            {"Итого", "", "", "35"}};
  t.h_spans = std::vector<Span>{{3, 0, 1}};
  t.v_spans = std::vector<Span>{{2, 1, 2}};
  t.merge_col = 3;
  auto note = std::make_shared<Paragraph>(para("Примечание", 10));
  t.cell_paras = std::map<CellKey, std::vector<ParagraphPtr>>{{{1, 1}, {note}}};
  t.cell_pics = std::vector<CellPicture>{{0, 3, picture(300, 150, 300)}};
  ASSERT_TRUE(_render_table(ctx, doc.body(), t, detail::BAND_TEXT_WIDTH_IN));
  for (const auto& row : t.rows)
    for (const auto& s : row)
      if (!s.empty()) texts.push_back(s);
  texts.push_back("Примечание");

  // A ruled form with a merged cell and per-line formatting.
  FormTable ft;
  ft.xs = {300, 900, 1500, 2100};
  ft.ys = {100, 250, 400, 550};
  FormCell head;
  head.r0 = 0, head.c0 = 0, head.r1 = 0, head.c1 = 2;
  head.lines = {FormLine{"Поставщик", 11, true, false, "", "center", 0.0},
                FormLine{"ООО Ромашка", 9, false, true, "", "center", 2.0}};
  ft.cells.push_back(head);
  const char* names[] = {"Дата", "Номер", "Сумма", "01.02", "N17", "100"};
  for (int i = 0; i < 6; ++i) {
    FormCell c;
    c.r0 = c.r1 = 1 + i / 3;
    c.c0 = c.c1 = i % 3;
    c.text = names[i];
    c.bottom = i >= 3;
    ft.cells.push_back(c);
    texts.push_back(names[i]);
  }
  texts.push_back("Поставщик");
  texts.push_back("ООО Ромашка");
  ASSERT_TRUE(_render_form_table(doc.body(), ft));

  // The picture: 1200 x 600 pixels at 300 dpi is 4 x 2 inches.
  doc.add_paragraph();
  _render_picture(doc.body(), *picture(1200, 600, 300));

  // A page with a framed paragraph and a floating, compacted table.
  doc.add_page_break();
  auto framed = _render_paragraph(doc.body(), para("Текст во врезке", 12));
  _set_frame(framed, _px_to_twips(300, 300), _px_to_twips(300, 300), _px_to_twips(1500, 300));
  texts.push_back("Текст во врезке");
  Table pos;
  pos.rows = {{"Позиция", "Значение"}, {"Плотная", "Строка"}};
  pos.bbox = BoxI{300, 900, 1500, 960};
  pos.col_edges = std::vector<double>{300, 900, 1500};
  pos.row_edges = std::vector<double>{900, 930, 960};
  auto pt = _render_table(ctx, doc.body(), pos);
  ASSERT_TRUE(pt);
  _apply_table_widths(*pt, pos, 300);
  _compact_positioned_table(*pt, pos, 300);
  _set_table_position(*pt, _px_to_twips(300, 300), _px_to_twips(900, 300));
  for (const auto& row : pos.rows)
    for (const auto& s : row) texts.push_back(s);

  docbase::TempDir tmp("blocks-office");
  const fs::path path = tmp.path() / "blocks.docx";
  doc.save(path);
  ASSERT_EQ(check::xmllint_package(path, tmp.path()), "");
  const auto pdfs = check::office_to_pdf({path}, tmp.path());
  ASSERT_TRUE(fs::exists(pdfs[0])) << "LibreOffice did not convert the document";

  const std::string pdf_text = check::squeeze(check::pdf_text(pdfs[0]));
  for (const auto& want : texts)
    EXPECT_NE(pdf_text.find(check::squeeze(want)), std::string::npos) << want;

  // The 4 x 2 in picture at its size (within 1 %), and the cell picture at
  // 1 x 0.5 in, under its cap.
  const auto images = check::pdf_images(pdfs[0]);
  bool big = false, small = false;
  for (const auto& im : images) {
    if (std::abs(im.width_in() - 4.0) <= 0.04 && std::abs(im.height_in() - 2.0) <= 0.02) big = true;
    if (std::abs(im.width_in() - 1.0) <= 0.01 && std::abs(im.height_in() - 0.5) <= 0.005) small = true;
  }
  EXPECT_TRUE(big) << "no 4 x 2 in picture among " << images.size();
  EXPECT_TRUE(small) << "no 1 x 0.5 in cell picture among " << images.size();
}

}  // namespace
}  // namespace orvanta::pagemind
