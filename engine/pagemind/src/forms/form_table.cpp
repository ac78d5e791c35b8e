/*
 * Runs the whole build: grid, band, preparation, filing of the text, cells, refusal and scaling to
 * pixels. Ordinary cells become form cells directly, while the lines of background cells are
 * collected by row first and turned into cells after the loop. The owner map must exist before
 * text is filed, because filing looks up cells in it. Grid and text stay in points until the form
 * is accepted; only then are edges and leftover lines scaled.
 */
#include "forms/form_table.hpp"

#include <cmath>
#include <map>

#include "forms/background_lines.hpp"
#include "forms/cell_lines.hpp"
#include "forms/form_band.hpp"
#include "forms/form_result.hpp"
#include "forms/text_records.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "textlayer/vote_style.hpp"

namespace orvanta::pagemind {
namespace {

// The size guard: larger grids are no form worth rebuilding.
constexpr int MAX_GRID_SIDE = 150;
// Both limits apply: a grid of 100 by 90 passes the side limit but has 9000 positions and is
// turned down.
constexpr long MAX_GRID_CELLS = 8000;

// The text lines inside the form's box that no cell of the form holds (lines
// of cells outside the form band that the box still takes in), as paragraphs
// positioned like every other text-layer line, so that none is lost: the
// caller leaves every line centred in the box to the form.
std::vector<ParagraphPtr> unheld_paragraphs(const PlacedText& placed, const FormGridPrep& prep,
                                            const FormTable& form, double scale, double page_width_pt) {
  std::vector<ParagraphPtr> out;
  const double bx0 = form.left(), by0 = form.top(), bx1 = form.right(), by1 = form.bottom();
  const double page_w_px = std::trunc(page_width_pt * scale);
  for (size_t k = 0; k < placed.records.size(); ++k) {
    const int cell = placed.cell_of[k];
    // Lines filed under a cell that took part in the build are already in the form; only those
    // without a cell or from outside the band go on.
    if (cell >= 0 && !prep.out_of_band_cells.count(cell)) continue;
    const TextRecord& r = placed.records[k];
    const double cx = (r.left + r.right) / 2 * scale;
    const double cy = (r.top + r.bottom) / 2 * scale;
    if (!(bx0 <= cx && cx <= bx1 && by0 <= cy && cy <= by1)) continue;
    std::string t = _record_text(r);
    if (t.empty()) continue;
    const VotedStyle st = _vote_style(r.spans);
    auto p = std::make_shared<Paragraph>();
    p->text = std::move(t);
    p->font_pt = st.font_pt;
    p->bold = st.bold;
    p->italic = st.italic;
    p->font_name = st.font_name;
    p->top = int(std::trunc(r.top * scale));
    p->bottom = int(std::trunc(r.bottom * scale));
    p->left = int(std::trunc(r.left * scale));
    p->right = int(std::trunc(r.right * scale));
    p->align = _detect_align(p->left, p->right, page_w_px);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

FormGridPrep _form_grid_prep(const ruleframe::GridGeometry& geo, const std::optional<RowBand>& band) {
  FormGridPrep prep;
  prep.R = geo.nrow();
  prep.C = geo.ncol();

  std::map<int, std::array<int, 4>> boxes;  // gid -> (first row, first col, last row, last col)
  for (const auto& c : geo.cells) {
    // The first cell of a group seeds its box and later ones widen it, so the box can also span
    // positions that belong to other groups.
    auto [it, fresh] = boxes.try_emplace(c.gid, std::array<int, 4>{c.r0, c.c0, c.r1, c.c1});
    if (fresh) continue;
    auto& b = it->second;
    b[0] = std::min(b[0], c.r0);
    b[1] = std::min(b[1], c.c0);
    b[2] = std::max(b[2], c.r1);
    b[3] = std::max(b[3], c.c1);
  }
  for (const auto& [gid, b] : boxes) {
    // In a grid of 20 rows and 10 columns, a group must span at least 16 rows and 8 columns to be
    // background.
    if (b[2] - b[0] + 1 >= 0.8 * prep.R && b[3] - b[1] + 1 >= 0.8 * prep.C) prep.background_gids.insert(gid);
  }

  prep.band = band;
  prep.owner.assign(size_t(std::max(prep.R, 0)) * size_t(std::max(prep.C, 0)), -1);
  for (size_t k = 0; k < geo.cells.size(); ++k) {
    const auto& c = geo.cells[k];
    if (prep.background_gids.count(c.gid)) prep.background_cells.insert(int(k));
    // A cell that only reaches into the band stays in the form: with a band of rows 5 to 12, a
    // cell on rows 3 to 5 is kept and one on rows 2 to 4 is left out.
    if (band && (c.r1 < band->first || c.r0 > band->second)) prep.out_of_band_cells.insert(int(k));
    // Cell ranges must lie within R and C, as nothing is checked here. Where cells overlap, the
    // one with the higher index owns the position.
    for (int i = c.r0; i <= c.r1; ++i)
      for (int j = c.c0; j <= c.c1; ++j) prep.owner[size_t(i) * size_t(prep.C) + size_t(j)] = int(k);
  }
  return prep;
}

FormTableResult _form_table_from_grid(docbase::Page& page, const ruleframe::GridGeometry& geo, double scale) {
  const long R = geo.nrow(), C = geo.ncol();
  if (C > MAX_GRID_SIDE || R > MAX_GRID_SIDE || R * C > MAX_GRID_CELLS) return {nullptr, {}};

  std::optional<RowBand> band;
  if (!switch_set("ORVANTA_NOFORMBAND")) band = _form_table_band(geo, page);
  const FormGridPrep prep = _form_grid_prep(geo, band);

  const PlacedText placed = _place_text_records(page.get_text_dict(), geo, prep);
  std::vector<FormCell> cells;
  BackgroundRows bg_rows;
  for (size_t k = 0; k < geo.cells.size(); ++k) {
    if (prep.out_of_band_cells.count(int(k))) continue;
    std::vector<const TextRecord*> records;
    // These pointers lead into placed.records, which stays unchanged while the cells are built.
    for (size_t idx : placed.by_cell[k]) records.push_back(&placed.records[idx]);
    if (prep.background_cells.count(int(k))) {
      for (const auto& line : _background_lines(int(k), records, geo.xs, geo.ys))
        _file_background_line(line, prep, bg_rows);
      continue;
    }
    cells.push_back(_form_cell_from_records(geo.cells[k], records, geo.xs, geo.ys));
  }
  // Background cells are added before the refusal test, so their lines and characters count in it
  // too.
  for (auto& c : _background_row_cells(bg_rows)) cells.push_back(std::move(c));

  if (_form_refused(cells, int(C))) return {nullptr, {}};

  // Re-basing shifts the cells' rows in place, so it has to come before they are moved into the
  // form.
  const std::vector<double> ys = _rebase_rows(cells, geo.ys, band);
  auto form = std::make_shared<FormTable>();
  for (double x : geo.xs) form->xs.push_back(x * scale);
  for (double y : ys) form->ys.push_back(y * scale);
  form->cells = std::move(cells);
  form->dpi = PDF_RENDER_DPI;
  // The leftover lines are chosen by the form's box, so its edges must be set by now, and the form
  // must not yet have been moved into the result.
  auto free = unheld_paragraphs(placed, prep, *form, scale, page.rect().width());
  return {std::move(form), std::move(free)};
}

FormTableResult _form_table_from_page(docbase::Page& page, double scale) {
  if (switch_set("ORVANTA_NOFORMTABLE")) return {nullptr, {}};
  const auto geo = ruleframe::detect_form_grid(page);
  if (!geo) return {nullptr, {}};
  return _form_table_from_grid(page, *geo, scale);
}

}  // namespace orvanta::pagemind
