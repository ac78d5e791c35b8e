// What a user gets of a recognised page as a document: its DOCX printed by
// LibreOffice (pages, orientation, the words and rules of the print), the
// tables it stores (twice over, their column counts) and what the forms
// library reads back from an accounting form, from our print and from plain
// tesseract's words of the same picture.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../../blankforms/tests/pdf_rules.hpp"
#include "../tests/support/page_measures.hpp"
#include "../tests/support/scan_corpus.hpp"
#include "orvanta/blankforms/blankforms.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/helpers.hpp"
#include "tables/table_vetoes.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind::testing {

namespace fs = std::filesystem;

// The page's DOCX as LibreOffice prints it.
struct DocxView {
  int pages = 0;
  bool landscape = false;
  std::vector<PageWord> words;  // of every printed page, in points
  std::vector<blankforms::VRule> rules;
};

inline DocxView docx_view(const LayoutPage& page, const fs::path& work, const std::string& stem) {
  DocxView v;
  const fs::path docx = work / (stem + ".docx");
  layout_to_docx({page}, docx.string());
  docbase::RunOptions o;
  o.timeout = std::chrono::minutes(3);
  o.env = {{"HOME", work.string()}};
  docbase::run_process({"soffice", "--headless", "--norestore",
                        "-env:UserInstallation=file://" + (work / "profile").string(), "--convert-to", "pdf",
                        "--outdir", work.string(), docx.string()},
                       o);
  const fs::path pdf = work / (stem + ".pdf");
  if (!fs::exists(pdf)) return v;
  auto doc = docbase::open_pdf(pdf);
  v.pages = doc->page_count();
  for (int i = 0; i < v.pages; ++i) {
    docbase::Page& p = (*doc)[i];
    if (i == 0) v.landscape = p.rect().width() > p.rect().height();
    // Later pages' words below the first page's, so rows never mix.
    const double shift = i * 10000.0;
    for (PageWord w : p.get_words()) {
      w.y0 += shift, w.y1 += shift, w.line += i * 100000;
      v.words.push_back(std::move(w));
    }
    for (auto r : blankforms::testing::vertical_rules(p)) {
      r.top += shift, r.bottom += shift;
      v.rules.push_back(r);
    }
  }
  return v;
}

inline std::vector<TablePtr> page_tables(const LayoutPage& page) {
  std::vector<TablePtr> out;
  for (const auto& e : page.elements)
    if (auto t = element_as<Table>(e)) out.push_back(t);
  return out;
}

// Tables that store a region of the page another table of it stores too.
inline int tables_stored_twice(const LayoutPage& page) {
  const auto ts = page_tables(page);
  int twice = 0;
  for (size_t j = 1; j < ts.size(); ++j)
    for (size_t i = 0; i < j; ++i)
      if (ts[i]->bbox && ts[j]->bbox && _same_region(*ts[i]->bbox, *ts[j]->bbox)) {
        ++twice;
        break;
      }
  return twice;
}

// The column counts of the page's widest tables, left to right, against the
// expected ones: "15/15", "5+6/5+6".
inline std::string table_columns(const LayoutPage& page, const std::vector<int>& want) {
  if (want.empty()) return {};
  auto ts = page_tables(page);
  std::stable_sort(ts.begin(), ts.end(), [](const TablePtr& a, const TablePtr& b) { return a->n_cols() > b->n_cols(); });
  if (ts.size() > want.size()) ts.resize(want.size());
  std::stable_sort(ts.begin(), ts.end(), [](const TablePtr& a, const TablePtr& b) {
    return (a->bbox ? (*a->bbox)[0] : 0) < (b->bbox ? (*b->bbox)[0] : 0);
  });
  auto join = [](const std::vector<int>& v) {
    std::string s;
    for (int n : v) s += (s.empty() ? "" : "+") + std::to_string(n);
    return s.empty() ? std::string("0") : s;
  };
  std::vector<int> got;
  for (const auto& t : ts) got.push_back(t->n_cols());
  return join(got) + "/" + join(want);
}

// Header fields and goods cells the forms library reads exactly.
struct FormRead {
  int fields = 0;
  int cells = 0;
  std::vector<std::string> missed;  // each goods cell read wrong: "row 3 1: \"read\" / \"printed\""
};

inline FormRead form_read(const CorpusForm& f, const std::vector<PageWord>& words,
                          const std::optional<std::vector<blankforms::VRule>>& rules = std::nullopt) {
  FormRead out;
  if (words.empty()) return out;
  const auto header = blankforms::header_fields_from_words(words, f.key);
  for (const auto& [k, v] : f.fields)
    if (const std::string* got = header.find(k); got && *got == v) ++out.fields;
  const auto r = blankforms::extract(words, f.key, rules);
  if (!r) return out;
  for (size_t i = 0; i < std::min(r->rows.size(), f.goods.size()); ++i)
    for (size_t c = 0; c < r->columns.size() && c < r->rows[i].size(); ++c) {
      const auto at = std::find(f.labels.begin(), f.labels.end(), r->columns[c].first);
      if (at == f.labels.end()) continue;
      const auto k = static_cast<size_t>(at - f.labels.begin());
      if (k >= f.goods[i].size()) continue;
      if (r->rows[i][c] == f.goods[i][k])
        ++out.cells;
      else
        out.missed.push_back("row " + std::to_string(i + 1) + " " + r->columns[c].first + ": \"" + r->rows[i][c] +
                             "\" / \"" + f.goods[i][k] + "\"");
    }
  return out;
}

// The same from plain tesseract's words of the picture.
inline FormRead form_from_tesseract(const CorpusForm& f, const fs::path& image, int dpi, const std::string& lang) {
  docbase::RunOptions o;
  o.env = {{"OMP_THREAD_LIMIT", "1"}};
  const auto r = docbase::run_process(
      {docbase::tesseract_cmd(), image.string(), "stdout", "-l", lang, "--dpi", std::to_string(dpi), "tsv"}, o);
  if (r.exit_code != 0) return {};
  return form_read(f, blankforms::page_words_from_tess(blankforms::tess_words_from_tsv(r.out)));
}

inline int form_cells(const CorpusForm& f) {
  int n = 0;
  for (const auto& row : f.goods) n += static_cast<int>(row.size());
  return n;
}

}  // namespace orvanta::pagemind::testing
