// The two forms as real documents: laid out by LibreOffice from HTML written
// here, printed to PDF, read through the PDF text layer and, rasterised at
// 300 dpi, through Tesseract. The goods table and the header fields must come
// back as typed (on the scans, up to Tesseract's misreadings, which are
// counted and printed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/blankforms/blankforms.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/docbase/process.hpp"
#include "form_documents.hpp"
#include "pdf_rules.hpp"

namespace fs = std::filesystem;
namespace bf = orvanta::blankforms;
using orvanta::PageWord;
using namespace orvanta::blankforms::testing;

namespace {

struct Scanned {
  std::vector<PageWord> digital;
  std::vector<bf::VRule> rules;
  std::vector<PageWord> scan;
};

class FormDocuments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new orvanta::docbase::TempDir("blankforms");
    const std::pair<std::string, FormData> forms[] = {{"upd", upd_form()},
                                                      {"torg12", torg_form()},
                                                      {"upd-office", office_upd_form()},
                                                      {"torg12-office", office_torg_form()}};
    std::vector<std::string> argv{"soffice",
                                  "-env:UserInstallation=file://" + (dir_->path() / "profile").string(),
                                  "--headless",
                                  "--norestore",
                                  "--infilter=HTML (StarWriter)",
                                  "--convert-to",
                                  "pdf",
                                  "--outdir",
                                  dir_->path().string()};
    for (const auto& [name, f] : forms) {
      const fs::path html = dir_->path() / (name + ".html");
      std::ofstream(html) << f.html;
      argv.push_back(html.string());
    }
    orvanta::docbase::RunOptions opt;
    opt.timeout = std::chrono::seconds(240);
    opt.env.emplace_back("HOME", dir_->path().string());
    orvanta::docbase::run_process(argv, opt);
    for (const auto& [name, f] : forms) {
      const fs::path pdf = dir_->path() / (name + ".pdf");
      if (!fs::exists(pdf)) continue;
      auto doc = orvanta::docbase::open_pdf(pdf);
      auto& page = doc->page(0);
      Scanned s;
      s.digital = page.get_words();
      s.rules = vertical_rules(page);
      const cv::Mat rgb = page.render_image(300);
      cv::Mat bgr;
      cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
      const fs::path png = dir_->path() / (name + ".png");
      cv::imwrite(png.string(), bgr);
      orvanta::docbase::RunOptions one_thread;
      one_thread.env.emplace_back("OMP_THREAD_LIMIT", "1");
      const auto r = orvanta::docbase::run_process(
          {orvanta::docbase::tesseract_cmd(), png.string(), "stdout", "-l", "rus", "--psm", "6", "tsv"}, one_thread);
      if (r.exit_code == 0) s.scan = bf::page_words_from_tess(bf::tess_words_from_tsv(r.out));
      pages_[name] = std::move(s);
    }
  }
  static void TearDownTestSuite() {
    pages_.clear();
    delete dir_;
  }

  static const Scanned& page(const std::string& key) {
    const auto it = pages_.find(key);
    if (it == pages_.end()) throw std::runtime_error("LibreOffice did not print " + key);
    return it->second;
  }

  static inline orvanta::docbase::TempDir* dir_ = nullptr;
  static inline std::map<std::string, Scanned> pages_;
};

void dump(const std::vector<PageWord>& words) {
  if (!std::getenv("BLANKFORMS_DUMP")) return;
  for (const auto& [line, ws] : bf::detail::_rows_by_line(words)) {
    std::cout << line << ":";
    for (const auto* w : ws) std::cout << " [" << w->text << " " << w->x0 << "," << w->y0 << "]";
    std::cout << "\n";
  }
}

std::string joined(const std::vector<PageWord>& words) {
  std::string t;
  for (const auto& w : words) t += (t.empty() ? "" : " ") + w.text;
  return t;
}

std::string show(const std::vector<Row>& rows) {
  std::string out;
  for (const auto& r : rows) {
    out += "\n ";
    for (const auto& c : r) out += c + " | ";
  }
  return out;
}

// Text layer with the page's drawn rules: the grid gives the true column
// widths, so every cell comes back exactly as typed.
void expect_digital(const FormData& f, const Scanned& s) {
  dump(s.digital);
  EXPECT_EQ(bf::classify(joined(s.digital)).first, f.key);
  const auto r = bf::extract(s.digital, std::nullopt, s.rules);
  ASSERT_TRUE(r) << f.key;
  EXPECT_EQ(r->form, f.key);
  std::vector<std::string> labels;
  for (const auto& c : r->columns) labels.push_back(c.first);
  EXPECT_EQ(labels, f.labels);
  ASSERT_EQ(r->rows.size(), f.goods.size()) << show(r->rows);
  for (size_t i = 0; i < f.goods.size(); ++i) {
    Row want;
    for (const auto& c : f.goods[i]) want.push_back(cell_text(c));
    EXPECT_EQ(r->rows[i], want) << "goods row " << i;
  }
  ASSERT_TRUE(r->totals);
  EXPECT_EQ(*r->totals, f.totals);
  const auto header = bf::header_fields_from_words(s.digital);
  for (const auto& [k, v] : f.fields) {
    ASSERT_TRUE(header.find(k)) << k;
    EXPECT_EQ(*header.find(k), v) << k;
  }
  // The extraction's own fields agree with the header reader's.
  for (const auto& [k, v] : r->fields.entries()) {
    ASSERT_TRUE(header.find(k)) << k;
    EXPECT_EQ(*header.find(k), v) << k;
  }
}

// How many goods cells of the extraction equal the typed ones.
std::pair<int, int> cells_exact(const FormData& f, const bf::ExtractResult& r) {
  int cells = 0, same = 0;
  for (size_t i = 0; i < std::min(r.rows.size(), f.goods.size()); ++i)
    for (size_t c = 0; c < r.columns.size(); ++c) {
      const auto at = std::find(f.labels.begin(), f.labels.end(), r.columns[c].first) - f.labels.begin();
      ++cells;
      same += r.rows[i][c] == cell_text(f.goods[i][static_cast<size_t>(at)]);
    }
  return {same, cells};
}

// Text layer without rules: columns from the midpoints of the column
// numbers, which cut a wide left column's long names; every row and the
// totals are still there, and most cells are exact.
void expect_digital_midpoints(const FormData& f, const Scanned& s) {
  const auto r = bf::extract(s.digital);
  ASSERT_TRUE(r) << f.key;
  EXPECT_EQ(r->rows.size(), f.goods.size()) << show(r->rows);
  EXPECT_TRUE(r->totals);
  const auto [same, cells] = cells_exact(f, *r);
  std::cout << f.key << " text layer without rules: " << same << " of " << cells << " goods cells exact\n";
  EXPECT_GE(same * 10, cells * 9);
}

// Scans: the form is named, every goods row and the totals are there with
// the columns in order; cells and fields are counted against what was typed.
void expect_scan(const FormData& f, const Scanned& s) {
  dump(s.scan);
  ASSERT_FALSE(s.scan.empty()) << "Tesseract gave no words";
  EXPECT_EQ(bf::classify(joined(s.scan)).first, f.key);
  const auto r = bf::extract(s.scan);
  ASSERT_TRUE(r) << f.key;
  std::vector<std::string> labels;
  for (const auto& c : r->columns) labels.push_back(c.first);
  EXPECT_TRUE(bf::detail::_is_subsequence(labels, f.labels));
  EXPECT_EQ(r->rows.size(), f.goods.size()) << show(r->rows);
  EXPECT_TRUE(r->totals);
  const auto [same, cells] = cells_exact(f, *r);
  const auto header = bf::header_fields_from_words(s.scan);
  int fields = 0;
  for (const auto& [k, v] : f.fields)
    if (header.find(k) && *header.find(k) == v) ++fields;
    else
      std::cout << "  " << f.key << " scan field " << k << ": "
                << (header.find(k) ? "\"" + *header.find(k) + "\"" : std::string("missing")) << ", typed \"" << v
                << "\"\n";
  int totals = 0;
  if (r->totals)
    for (size_t c = 0; c < r->columns.size(); ++c) {
      const auto at = std::find(f.labels.begin(), f.labels.end(), r->columns[c].first) - f.labels.begin();
      totals += (*r->totals)[c] == f.totals[static_cast<size_t>(at)];
    }
  std::cout << f.key << " scan: " << r->columns.size() << " of " << f.labels.size() << " columns, " << same << " of "
            << cells << " goods cells, " << totals << " of " << f.totals.size() << " totals cells and " << fields
            << " of " << f.fields.size() << " header fields exact\n";
  ::testing::Test::RecordProperty(f.key + "_scan_cells_exact", same);
  ::testing::Test::RecordProperty(f.key + "_scan_fields_exact", fields);
  EXPECT_GE(same * 10, cells * 7) << "fewer than 70% of the goods cells read exactly";
  EXPECT_GE(fields * 2, int(f.fields.size())) << "fewer than half of the header fields read exactly";
}

}  // namespace

TEST_F(FormDocuments, UpdFromTextLayer) {
  expect_digital(upd_form(), page("upd"));
  expect_digital_midpoints(upd_form(), page("upd"));
}

TEST_F(FormDocuments, TorgFromTextLayer) {
  expect_digital(torg_form(), page("torg12"));
  expect_digital_midpoints(torg_form(), page("torg12"));
}

TEST_F(FormDocuments, RulesOfTheGridGiveTheColumns) {
  // The drawn grid crosses the goods rows, so the columns come from it.
  const auto& s = page("torg12");
  const auto rows = bf::detail::_rows_by_line(s.digital);
  const auto spec = bf::detail::working_spec("torg12", *bf::detail::find_form("torg12"));
  const auto numrow = bf::detail::_find_number_row(rows, spec);
  ASSERT_TRUE(numrow);
  const auto cb = bf::detail::_column_bounds(*numrow, s.rules, (*numrow)[0]->y0 + 15);
  EXPECT_EQ(cb.bounds.size(), 17u);
  EXPECT_EQ(cb.bounds.back(), 1000000);
}

TEST_F(FormDocuments, UpdFromScan) { expect_scan(upd_form(), page("upd")); }

TEST_F(FormDocuments, TorgFromScan) { expect_scan(torg_form(), page("torg12")); }

// The forms as an office prints them (a framed header block, ruled codes,
// the signature block in two halves) read the same from their text layer;
// the scan-like page corpus prints these.
TEST_F(FormDocuments, OfficePrintsFromTextLayer) {
  expect_digital(office_upd_form(), page("upd-office"));
  expect_digital(office_torg_form(), page("torg12-office"));
}
