// The tables workbook: one sheet of cell texts per table, or one empty sheet.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "../../../docx/tests/office_check.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/text.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

namespace fs = std::filesystem;
namespace check = orvanta::docx::testing;

TablePtr table(std::vector<std::vector<std::string>> rows) {
  auto t = std::make_shared<Table>();
  t->rows = std::move(rows);
  return t;
}

// Cell reference -> text of one worksheet, through the shared strings.
std::map<std::string, std::string> sheet_cells(const fs::path& xlsx, int sheet) {
  pugi::xml_document shared, ws;
  const std::string ss = check::package_entry(xlsx, "xl/sharedStrings.xml");
  shared.load_string(ss.c_str());
  std::vector<std::string> strings;
  for (auto si : shared.child("sst").children("si")) strings.emplace_back(si.child("t").text().get());
  const std::string xml = check::package_entry(xlsx, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
  ws.load_string(xml.c_str());
  std::map<std::string, std::string> out;
  for (auto row : ws.child("worksheet").child("sheetData").children("row"))
    for (auto c : row.children("c")) {
      EXPECT_STREQ(c.attribute("t").value(), "s");
      out[c.attribute("r").value()] = strings.at(static_cast<size_t>(c.child("v").text().as_int()));
    }
  return out;
}

std::vector<std::string> sheet_names(const fs::path& xlsx) {
  pugi::xml_document d;
  const std::string xml = check::package_entry(xlsx, "xl/workbook.xml");
  d.load_string(xml.c_str());
  std::vector<std::string> out;
  for (auto s : d.child("workbook").child("sheets").children("sheet")) out.emplace_back(s.attribute("name").value());
  return out;
}

TEST(TablesWorkbook, OneSheetPerTableInDocumentOrder) {
  docbase::TempDir tmp;
  const fs::path out = tmp.path() / "tables.xlsx";
  LayoutPage p1, p2, p3;
  p1.page_number = 1;
  p2.page_number = 2;
  p3.page_number = 3;
  p1.elements = {table({{"a", "b"}, {"c"}})};
  auto para = std::make_shared<Paragraph>();
  para->text = "abc";
  auto form = std::make_shared<FormTable>();
  p2.elements = {para, form, table({})};
  p3.elements = {table({{"=1+2", "x"}}), table({{"Итого", "100"}})};
  const std::vector<LayoutPage> pages{p1, p2, p3};
  EXPECT_EQ(layout_tables_to_xlsx(pages, out.string()), 3);
  EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
  EXPECT_EQ(sheet_names(out), (std::vector<std::string>{"p1_t1", "p3_t2", "p3_t3"}));

  // A text starting with "=" is a string cell, never a formula.
  const std::string s2 = check::package_entry(out, "xl/worksheets/sheet2.xml");
  EXPECT_EQ(s2.find("<f>"), std::string::npos);
  EXPECT_NE(check::package_entry(out, "xl/sharedStrings.xml").find("=1+2"), std::string::npos);

  // The cells stand where the table has them; every part is well-formed XML.
  EXPECT_EQ(sheet_cells(out, 1), (std::map<std::string, std::string>{{"A1", "a"}, {"B1", "b"}, {"A2", "c"}}));
  EXPECT_EQ(sheet_cells(out, 2), (std::map<std::string, std::string>{{"A1", "=1+2"}, {"B1", "x"}}));
  EXPECT_EQ(check::xmllint_package(out, tmp.path()), "");

  // Where LibreOffice has its spreadsheet part, it opens the workbook too.
  docbase::RunOptions opt;
  opt.timeout = std::chrono::seconds(240);
  opt.env.emplace_back("HOME", tmp.path().string());
  docbase::run_process({"soffice", "-env:UserInstallation=file://" + (tmp.path() / "lo").string(), "--headless",
                        "--norestore", "--convert-to", "csv", "--outdir", tmp.path().string(), out.string()},
                       opt);
  // LibreOffice Calc is a test dependency: the workbook must open in it.
  ASSERT_TRUE(fs::exists(tmp.path() / "tables.csv"));
  std::ifstream csv(tmp.path() / "tables.csv");
  std::stringstream ss;
  ss << csv.rdbuf();
  EXPECT_EQ(ss.str(), "a,b\nc,\n");
}

TEST(TablesWorkbook, OverlongCellIsCutAndTheRestWritten) {
  // A worksheet cell holds 32,767 characters (UTF-16 units): a longer text
  // is cut there, ending in "…", and the export goes on.
  const std::string note = text::to_utf8(std::u32string(40000, U'я'));
  docbase::TempDir tmp;
  const fs::path out = tmp.path() / "long.xlsx";
  LayoutPage p1, p2;
  p1.page_number = 1;
  p2.page_number = 2;
  p1.elements = {table({{"Номер", "Примечание"}, {"1", note}})};
  p2.elements = {table({{"после", "длинной"}})};
  int cut = -1;
  EXPECT_EQ(layout_tables_to_xlsx({p1, p2}, out.string(), &cut), 2);
  EXPECT_EQ(cut, 1);
  const auto cells = sheet_cells(out, 1);
  const auto kept = text::to_u32(cells.at("B2"));
  ASSERT_EQ(kept.size(), 32767u);
  EXPECT_EQ(kept.back(), U'…');
  EXPECT_EQ(kept.substr(0, 32766), std::u32string(32766, U'я'));
  EXPECT_EQ(sheet_cells(out, 2), (std::map<std::string, std::string>{{"A1", "после"}, {"B1", "длинной"}}));

  // Characters outside the basic plane count twice; what fits stays whole.
  struct Case {
    std::u32string in;
    size_t want_cps;  // code points kept before the ellipsis; 0: unchanged
  };
  const Case cases[] = {
      {std::u32string(32767, U'a'), 0},
      {std::u32string(32768, U'a'), 32766},
      {std::u32string(16383, U'\U0001F600'), 0},          // 32,766 units
      {std::u32string(16384, U'\U0001F600'), 16383},      // 32,768 units: 16,383 pairs and "…"
  };
  for (const auto& c : cases) {
    bool was_cut = false;
    const auto got = text::to_u32(_xlsx_cell_text(text::to_utf8(c.in), &was_cut));
    if (c.want_cps == 0) {
      EXPECT_FALSE(was_cut);
      EXPECT_EQ(got, c.in);
    } else {
      EXPECT_TRUE(was_cut);
      EXPECT_EQ(got.size(), c.want_cps + 1);
      EXPECT_EQ(got.back(), U'…');
    }
  }
}

TEST(TablesWorkbook, NoTablesGivesOneEmptySheet) {
  docbase::TempDir tmp;
  const fs::path out = tmp.path() / "none.xlsx";
  EXPECT_EQ(layout_tables_to_xlsx({}, out.string()), 0);
  EXPECT_EQ(sheet_names(out), std::vector<std::string>{"empty"});
  EXPECT_EQ(check::package_entry(out, "xl/worksheets/sheet1.xml").find("<c "), std::string::npos);
}

TEST(TablesWorkbook, FailureLeavesNoFile) {
  docbase::TempDir tmp;
  const fs::path out = tmp.path() / "missing-dir" / "t.xlsx";
  LayoutPage p;
  p.page_number = 1;
  p.elements = {table({{"a"}})};
  EXPECT_THROW(layout_tables_to_xlsx({p}, out.string()), std::runtime_error);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace orvanta::pagemind
