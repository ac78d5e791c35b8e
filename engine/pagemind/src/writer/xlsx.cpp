// The tables of a document as a workbook, one sheet of cell texts per table.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <xlsxwriter.h>

#include "orvanta/layout/text.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

// The most characters (UTF-16 units) a worksheet cell holds.
constexpr size_t XLSX_CELL_MAX = 32767;

void check(lxw_error err, const char* what) {
  if (err != LXW_NO_ERROR)
    throw std::runtime_error(std::string("XLSX: ") + what + ": " + lxw_strerror(err));
}

}  // namespace

std::string _xlsx_cell_text(const std::string& text, bool* cut) {
  if (cut) *cut = false;
  if (text.size() <= XLSX_CELL_MAX) return text;  // never more units than bytes
  const std::u32string cps = text::to_u32(text);
  size_t units = 0;
  for (char32_t c : cps) units += c > 0xFFFF ? 2 : 1;
  if (units <= XLSX_CELL_MAX) return text;
  std::u32string kept;
  units = 1;  // the ellipsis
  for (char32_t c : cps) {
    const size_t u = c > 0xFFFF ? 2 : 1;
    if (units + u > XLSX_CELL_MAX) break;
    units += u;
    kept.push_back(c);
  }
  kept.push_back(U'\u2026');
  if (cut) *cut = true;
  return text::to_utf8(kept);
}

int layout_tables_to_xlsx(const std::vector<LayoutPage>& pages, const std::string& output_path, int* cut_cells) {
  if (cut_cells) *cut_cells = 0;
  const std::string tmp = output_path + ".tmp";
  lxw_workbook_options opts{};
  opts.constant_memory = LXW_FALSE;
  lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &opts);
  if (!wb) throw std::runtime_error("XLSX: cannot create workbook " + tmp);
  int n = 0;
  try {
    for (const auto& page : pages)
      for (const auto& el : page.elements) {
        if (kind_of(el) != "table") continue;
        auto t = element_as<Table>(el);
        if (!t || t->n_rows() == 0) continue;
        ++n;
        std::string name = "p" + std::to_string(page.page_number) + "_t" + std::to_string(n);
        if (name.size() > 31) name.resize(31);
        lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
        if (!ws) throw std::runtime_error("XLSX: cannot add sheet " + name);
        for (size_t r = 0; r < t->rows.size(); ++r)
          for (size_t c = 0; c < t->rows[r].size(); ++c) {
            if (t->rows[r][c].empty()) continue;  // an empty string cell is no cell
            // A text longer than a cell holds would fail the whole workbook.
            bool cut = false;
            const std::string v = _xlsx_cell_text(t->rows[r][c], &cut);
            if (cut && cut_cells) ++*cut_cells;
            // Always a string cell: a text starting with "=" stays text.
            check(worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                         v.c_str(), nullptr),
                  "cell");
          }
      }
    if (n == 0 && !workbook_add_worksheet(wb, "empty"))
      throw std::runtime_error("XLSX: cannot add sheet empty");
  } catch (...) {
    workbook_close(wb);
    std::remove(tmp.c_str());
    throw;
  }
  const lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR) {
    std::remove(tmp.c_str());
    check(err, "save");
  }
  std::error_code ec;
  std::filesystem::rename(tmp, output_path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    throw std::runtime_error("XLSX: cannot move " + tmp + " to " + output_path + ": " + ec.message());
  }
  return n;
}

}  // namespace orvanta::pagemind
