// pagemind engine library: public entries, reached by the program and by
// other engine libraries through the loader (one table, `orvanta_pagemind_api`).
// An entry whose part of the engine this build does not hold is null.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"
#include "orvanta/pagemind/band_layout.hpp"

namespace orvanta::pagemind {

// The handle of one task of the page pool. Every member is virtual, so a
// library that reaches the pool through the loader (without linking pagemind)
// can use it.
class PoolFuture {
 public:
  virtual ~PoolFuture() = default;
  // Withdraws a task that has not started; true when it will not run.
  virtual bool cancel() = 0;
  virtual bool cancelled() const = 0;
  virtual bool running() const = 0;
  virtual bool done() const = 0;
  // Waits without a time limit until the task has ended; returns its value or
  // throws what it threw. A withdrawn task throws PoolTaskCancelled.
  virtual std::any result() = 0;
};

// What result() of a withdrawn task throws.
class PoolTaskCancelled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using PoolFuturePtr = std::shared_ptr<PoolFuture>;
using PoolTask = std::function<std::any()>;

// The keyword arguments of recognize_layout, with their defaults.
struct RecognizeOptions {
  std::string lang = "rus";
  // (pages handled so far, the document's page count), one call at a time.
  std::function<void(int, int)> progress;
  bool do_preprocess = true;
  bool use_text_layer = true;
  std::string engine = "tesseract";  // "tesseract", "onnx" or "hybrid"
  int max_pages = 0;                 // 0 = all
  int page_priority = 0;
  // (0-based page index, its record) after the progress call of a recognised page.
  std::function<void(int, const LayoutPage&)> on_page;
  std::set<int> skip;  // 0-based page indices not recognised but counted
  bool skip_doc_norm = false;
  // The short sub-step texts of the page in work.
  std::function<void(const std::string&)> stage_cb;
  // Whether the file is a PDF, as the caller judged it from its first bytes
  // (source_is_pdf); unset: judged here the same way.
  std::optional<bool> source_is_pdf;
  // What the user should be told about the file or the run without it
  // failing (a damaged file, an engine that stands in for the one asked for):
  // Russian sentences, each given once per call.
  std::function<void(const std::string&)> notice;
};

// What a workbook export wrote: the tables, and the cells whose text was
// longer than a worksheet cell holds and was cut.
struct XlsxReport {
  int tables = 0;
  int cut_cells = 0;
};

// The layout of this table and of the records its entries take. Raised
// whenever either changes (4: RecognizeOptions gained source_is_pdf and
// notice; 5: _band_side_blocks; 6: the sheet of a page, the captions of its
// pictures and the text read on them; 7: the fit of a dense table; 9: the
// line pitch of a sheet; 10: its type scale; 11: what its lines take over
// the page's; 12: the page record's photographed sheet corners; 13: a
// table's measured type and the size of its cells; 14: the alignment of a
// table's cells; 15: the width a table takes of its sheet; 16: a table's
// columns drawn without rules; 17: where the second field of a row stands
// after its tab); a program refuses a pagemind of another version.
inline constexpr int PAGEMIND_ABI_VERSION = 17;

// A table from a scan written into the flow at one type size for its cells
// (points), with the column widths (inches, cell margins included) for it.
struct TableFit {
  double pt = 0.0;
  std::vector<double> widths_in;
};

struct PagemindApi {
  int abi_version;
  // The page pool's thread count (ORVANTA_PAGE_SLOTS, at least 1).
  int (*page_slots)();
  // Queues a task on the process-wide page pool (created on first use); lower
  // priorities run first, equal ones in submission order.
  PoolFuturePtr (*page_pool_submit)(int priority, PoolTask task);
  // The process-wide semaphore bounding the pages rendered but not yet
  // recognised: take one permit (waits while none is free), give one back.
  void (*inflight_acquire)();
  void (*inflight_release)();

  // Recognition of a PDF or picture file into page records. Exceptions of the
  // callbacks pass through unchanged.
  std::vector<LayoutPage> (*recognize_layout)(const std::string& path, const RecognizeOptions& options);
  LayoutPage (*placeholder_page)(int page_number, const std::string& note, int width_px, int height_px,
                                 int dpi);
  // The document-wide font normalisation, in place.
  void (*normalize_document)(std::vector<LayoutPage>& pages);

  // Writers. They work on a copy: the records given are never changed.
  void (*layout_to_docx)(const std::vector<LayoutPage>& pages, const std::string& path);
  // Returns the number of tables written.
  int (*layout_tables_to_xlsx)(const std::vector<LayoutPage>& pages, const std::string& path);
  std::string (*layout_to_preview_text)(const std::vector<LayoutPage>& pages);

  // The format-neutral page analysis of the document writers, for writers
  // that do not link pagemind. They change the records they are given in
  // place, as their names in the band layout and styles say; a writer hands
  // them its own copy (_copy_pages). One export uses one context throughout.
  std::shared_ptr<ExportContext> (*new_export_context)();
  void (*set_body_pt_for_styles)(ExportContext& ctx, double body_pt);
  std::vector<LayoutPage> (*_copy_pages)(const std::vector<LayoutPage>& pages);
  void (*_bands_standardize_fonts)(ExportContext& ctx, std::vector<LayoutPage>& pages);
  void (*_unify_flow_fonts)(ExportContext& ctx, std::vector<LayoutPage>& pages);
  void (*_flow_prepare_fonts)(ExportContext& ctx, LayoutPage& page);
  std::vector<ParagraphPtr> (*_flow_merge_paragraphs)(const std::vector<ParagraphPtr>& paras, int page_w,
                                                      const std::vector<Element>& page_elements);
  double (*_body_font_pt)(const std::vector<LayoutPage>& pages);
  std::string (*_body_font_name)(const std::vector<LayoutPage>& pages);
  RunningBlocks (*_detect_running_blocks)(std::vector<LayoutPage>& pages);
  bool (*_page_is_landscape)(const LayoutPage& page);
  void (*_attach_pictures_to_tables)(LayoutPage& page);
  double (*_band_text_width_in)(const LayoutPage& page);
  std::pair<double, double> (*_flow_page_inches)(const LayoutPage& page);
  std::vector<Band> (*_page_bands)(const LayoutPage& page);
  std::vector<std::pair<int, int>> (*_band_columns)(const std::vector<BandItemRow>& rows, int page_w);
  bool (*_band_keep_picture)(const Picture& el, const LayoutPage& page);
  std::string (*_pic_wrap)(const Picture& el, const LayoutPage& page);
  void (*_apply_styles)(const ExportContext& ctx, const std::vector<ParagraphPtr>& paras);
  std::vector<Element> (*_merge_heading_runs)(const std::vector<Element>& els);
  std::vector<double> (*_table_widths_in)(const ExportContext& ctx, const Table& el, double text_width_in);

  // From ABI version 3 on (older engines leave these out).
  XlsxReport (*layout_tables_to_xlsx_report)(const std::vector<LayoutPage>& pages, const std::string& path);
  std::vector<std::pair<int, int>> (*_band_text_columns)(const std::vector<BandItemRow>& rows, int page_w);

  // From ABI version 5 on: whether a band's text columns are blocks of lines
  // side by side (a signature block's halves), whose lines are written as
  // they stand, never joined.
  bool (*_band_side_blocks)(const std::vector<BandItemRow>& rows, int page_w);

  // From ABI version 6 on: the sheet a flowing page is written on (size,
  // margins, the scale of its text); the captions of its kept pictures, which
  // a writer sets with their pictures; the lines read on its kept pictures,
  // which a writer writes plain, never as heads.
  PageSheet (*_page_sheet)(const LayoutPage& page);
  std::vector<PictureCaption> (*_picture_captions)(const LayoutPage& page);
  std::vector<ParagraphPtr> (*_picture_text)(const LayoutPage& page);

  // From ABI version 8 on, a page record carries the photographed sheet
  // within its picture (LayoutPage::sheet), which _page_sheet measures by;
  // from 12 on also that sheet's corners (LayoutPage::sheet_corners), by
  // which it measures a sheet seen at a slant.
  //
  // From ABI version 7 on: the smaller cell size and the widths at which a
  // dense table takes about the room it took on the scan (its cells keep
  // narrow side margins and no room above and below their text), or nothing
  // when it fits at the export's body size.
  std::optional<TableFit> (*_band_table_fit)(const ExportContext& ctx, const Table& el, double text_width_in);

  // From ABI version 13 on: the size a table's cells are written at, the type
  // measured on them (Table::font_pt) or else the export's body size.
  double (*_table_cell_pt)(const ExportContext& ctx, const Table& el);

  // From ABI version 15 on: the text width (inches) a table of the page is
  // written in, its share of the page's content across when it is a small
  // box (a form's number and date), else the sheet's text width.
  double (*_band_table_width_in)(const LayoutPage& page, const Table& table);
};

}  // namespace orvanta::pagemind

extern "C" const orvanta::pagemind::PagemindApi* orvanta_pagemind_api();
