/*
 * Gathers the layout, font, band analysis and export functions into one constant table of function
 * pointers, which orvanta_pagemind_api hands to callers. Some entries point straight at an
 * internal function; the others go through small adapters that fix default arguments or change
 * types. Band data crosses in both directions: page_bands_entry converts internal rows to
 * BandItemRow, and the column entries convert such rows back before running the analysis. An
 * ExportContext made through the table carries the body size from set_body_pt_entry to
 * apply_styles_entry.
 */
#include "orvanta/layout/helpers.hpp"
#include "orvanta/pagemind/pagemind.hpp"

#include "bands/bands.hpp"
#include "docx/blocks.hpp"
#include "reflow/band_fonts.hpp"
#include "reflow/flow_unify.hpp"
#include "reflow/merge.hpp"
#include "reflow/prepare_fonts.hpp"
#include "driver/page_pool.hpp"
#include "driver/recognize_layout.hpp"
#include "positioned/normalize_document.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

int page_slots_entry() { return page_slots(); }

PoolFuturePtr page_pool_submit_entry(int priority, PoolTask task) {
  return _page_pool().submit(priority, std::move(task));
}

// No guard object ties these two calls together, so the caller must pair them itself, also when
// the work in between throws.
void inflight_acquire_entry() { detail::INFLIGHT().acquire(); }
void inflight_release_entry() { detail::INFLIGHT().release(); }

LayoutPage placeholder(int page_number, const std::string& note, int w, int h, int dpi) {
  return orvanta::placeholder_page(page_number, note, w, h, dpi);
}

void to_docx(const std::vector<LayoutPage>& pages, const std::string& path) { layout_to_docx(pages, path); }

int tables_to_xlsx(const std::vector<LayoutPage>& pages, const std::string& path) {
  return layout_tables_to_xlsx(pages, path);
}

XlsxReport tables_to_xlsx_report(const std::vector<LayoutPage>& pages, const std::string& path) {
  XlsxReport r;
  // The writer reports through the pointer to cut_cells during this same call; tables_to_xlsx
  // omits that argument and returns the table count alone.
  r.tables = layout_tables_to_xlsx(pages, path, &r.cut_cells);
  return r;
}

std::string preview_text(const std::vector<LayoutPage>& pages) { return orvanta::layout_to_preview_text(pages); }

// --- The writers' format-neutral analysis ----------------------------------------

BandItemRow to_item_row(const BandRow& row) {
  BandItemRow out;
  out.reserve(row.size());
  for (const auto& e : row) out.push_back(BandItem{e.box, e.element});
  return out;
}

BandRow from_item_row(const BandItemRow& row) {
  BandRow out;
  out.reserve(row.size());
  for (const auto& e : row) out.push_back(RowEntry{e.box, e.element});
  return out;
}

std::vector<Band> page_bands_entry(const LayoutPage& page) {
  std::vector<Band> out;
  for (const auto& b : _page_bands(page)) {
    // A band is kept even if it has no rows, so positions here match those in _page_bands.
    Band band{b.mode, {}};
    for (const auto& row : b.rows) band.rows.push_back(to_item_row(row));
    out.push_back(std::move(band));
  }
  return out;
}

std::vector<BandRow> from_item_rows(const std::vector<BandItemRow>& rows) {
  std::vector<BandRow> in;
  for (const auto& r : rows) in.push_back(from_item_row(r));
  return in;
}

std::vector<std::pair<int, int>> band_columns_entry(const std::vector<BandItemRow>& rows, int page_w) {
  return _band_columns(from_item_rows(rows), page_w);
}

std::vector<std::pair<int, int>> band_text_columns_entry(const std::vector<BandItemRow>& rows, int page_w) {
  // An empty result means the band has no text columns; _emit_page_bands then writes a "columns"
  // band as ordinary flow.
  return _band_text_columns(from_item_rows(rows), page_w);
}

bool band_side_blocks_entry(const std::vector<BandItemRow>& rows, int page_w) {
  // True means lines stay as they stand: the emitter passes the negation as merge_lines. Ask with
  // the same rows and page_w as for the columns, or the two answers may not belong together.
  return _band_side_blocks(from_item_rows(rows), page_w);
}

RunningBlocks running_blocks_entry(std::vector<LayoutPage>& pages) {
  auto [head, foot] = _detect_running_blocks(pages);
  return RunningBlocks{std::move(head), std::move(foot)};
}

// Both parameters of _pic_wrap default to null; this entry always supplies both.
std::string pic_wrap_entry(const Picture& el, const LayoutPage& page) { return _pic_wrap(&el, &page); }

std::shared_ptr<ExportContext> new_export_context_entry() { return std::make_shared<ExportContext>(); }

// Set this before apply_styles_entry, which reads the field at the time of its call.
void set_body_pt_entry(ExportContext& ctx, double body_pt) { ctx.body_pt_for_styles = body_pt; }

std::optional<TableFit> band_table_fit_entry(const ExportContext& ctx, const Table& el, double text_width_in) {
  return _band_table_fit(el, text_width_in, _table_cell_pt(ctx, el));
}

void apply_styles_entry(const ExportContext& ctx, const std::vector<ParagraphPtr>& paras) {
  _apply_styles(paras, ctx.body_pt_for_styles);
}

std::vector<ParagraphPtr> flow_merge_entry(const std::vector<ParagraphPtr>& paras, int page_w,
                                           const std::vector<Element>& page_elements) {
  return _flow_merge_paragraphs(paras, page_w, page_elements);
}

}  // namespace
}  // namespace orvanta::pagemind

extern "C" const orvanta::pagemind::PagemindApi* orvanta_pagemind_api() {
  using namespace orvanta::pagemind;
  // Entries are matched to fields by position alone. Swapping two of the same signature, such as
  // band_columns_entry and band_text_columns_entry, still compiles but sends callers to the wrong
  // function.
  static const PagemindApi api{
      PAGEMIND_ABI_VERSION,
      &page_slots_entry,
      &page_pool_submit_entry,
      &inflight_acquire_entry,
      &inflight_release_entry,
      &recognize_layout,
      &placeholder,
      &_normalize_document,
      &to_docx,
      &tables_to_xlsx,
      &preview_text,
      &new_export_context_entry,
      &set_body_pt_entry,
      &_copy_pages,
      &_bands_standardize_fonts,
      &_unify_flow_fonts,
      &_flow_prepare_fonts,
      &flow_merge_entry,
      &_body_font_pt,
      &_body_font_name,
      &running_blocks_entry,
      &_page_is_landscape,
      &_attach_pictures_to_tables,
      &_band_text_width_in,
      &_flow_page_inches,
      &page_bands_entry,
      &band_columns_entry,
      &_band_keep_picture,
      &pic_wrap_entry,
      &apply_styles_entry,
      &_merge_heading_runs,
      &_table_widths_in,
      &tables_to_xlsx_report,
      &band_text_columns_entry,
      &band_side_blocks_entry,
      &_page_sheet,
      &_picture_captions,
      &_picture_text,
      &band_table_fit_entry,
      &_table_cell_pt,
      &_band_table_width_in,
  };
  // The table has static storage, so each call returns the same address and the caller must not
  // free it.
  return &api;
}
