// The variables of one image-pipeline call that cross from one step to the
// next, and the steps that work on them. Internal to the pipeline.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "orvanta/neuroread/neuroread.hpp"
#include "grids/page_raster.hpp"
#include "pipeline/page_threads.hpp"
#include "ocrclean/ocrclean.hpp"
#include "pipeline/process_image.hpp"
#include "tables/cell_reread.hpp"
#include "tables/cell_spans.hpp"
#include "tables/ocr_source.hpp"
#include "tesseract/lines_words.hpp"
#include "tesseract/run_memo.hpp"

namespace orvanta::pagemind::pipeline {

// A table the page emitted from a grid and its words, and how it was
// filled: it is filled again once the page's regions were read again.
struct TablePlan {
  TablePtr table;
  GridEdges grid;
  BoxI box{};
  bool drawn = false;  // rules drawn round its cells: they are read apart
  bool keep_empty_rows = false;
  std::vector<int> open_cols;
  bool blanks = false;       // typed blanks go into its cells (no rules draw it)
  bool clean_cells = false;  // rule marks cleared from its cells
  bool labels = false;       // its first column holds labels printed beside a ruled box
  GridAsDrawn rules;         // its grid's rules as the page shows them drawn
};

struct PageState {
  // Arguments.
  std::string lang;
  int dpi = 0;
  // The resolution Tesseract is told for the page (tesseract/told_dpi.hpp):
  // the page's own until its floor pass starts.
  int told_dpi = 0;
  // The resolution the page's source has Tesseract told: a camera photo's
  // (PageMeta::told_dpi); 0: the page's own.
  int source_told_dpi = 0;
  TableOcrSource* ocr = nullptr;
  bool do_preprocess = true;
  std::string engine;
  PageMeta* meta = nullptr;
  StageCallback stage_cb;
  // The page's Tesseract runs, shared by its steps and its pool threads.
  std::shared_ptr<RunMemo> memo;

  // Stage 1.
  cv::Mat original;
  std::vector<double> fold_xs;
  double angle = 0.0;
  // Set with its raster (set_page_color): the colour page's grey, ink and
  // surround, made once for every step that looks at the whole page.
  cv::Mat page_color;
  PageRaster raster;
  bool use_onnx = false;
  std::vector<RuledGrid> strong_grids;
  // Closed boxes of rules around lines of text (the frame of a form's header
  // block), found with the bordered grids.
  std::vector<BoxI> frames;
  cv::Mat image;  // the OCR image from stage 1 on

  // Stage 2.
  std::shared_ptr<PageThreads> ex;
  std::optional<std::shared_future<neuroread::DetResult>> onnx_fut;
  // The floor pass: the page's one whole-page reading, on the straightened
  // page, and the rules Tesseract took out before it read it.
  std::optional<std::shared_future<FloorReading>> tess_fut;
  std::optional<TessLinesWords> tess_res;
  std::vector<BoxI> floor_rules;
  // The cleaned page was read whole beside the floor pass.
  bool cleaned_read = false;
  // The graphics probe reads only the final colour page; with a page pool it
  // runs there from stage 1 or the end of stage 2, and stage 4 takes its boxes.
  std::optional<std::shared_future<std::vector<BoxI>>> probe_fut;
  std::vector<TablePtr> tables;
  std::vector<BoxI> tboxes;
  std::vector<std::optional<GridEdges>> grids;
  // The page's boxes of one ruled column, no tables by themselves.
  std::vector<GridEdges> ruled_columns;
  cv::Mat mask;
  double char_h = 0.0;
  int page_width = 0;

  // Stage 3.
  std::optional<neuroread::DetResult> det;
  std::optional<std::vector<TextLine>> all_lines;
  std::optional<std::vector<TessLine>> tess_lines;
  std::optional<std::vector<TessWord>> tess_word_tuples;
  std::optional<std::vector<TessLine>> hybrid_tess_lines;
  std::optional<std::vector<TessWord>> hybrid_tess_words;
  std::optional<double> col_gutter;
  // Tesseract words followed by the hybrid lines no word explains, as words.
  std::optional<std::vector<TessWord>> hybrid_fill;

  // Stage 4.
  std::vector<Element> elements;
  bool underlines_found = false;
  // The page's underline strokes (page_underlines), found when first asked.
  std::optional<std::vector<StrokeSegment>> underlines;
  std::vector<BoxI> table_regions;
  std::vector<BoxI> real_boxes;
  std::vector<std::pair<ParagraphPtr, BoxI>> phantoms;
  std::vector<BoxI> fb_boxes;
  std::vector<TablePlan> table_plans;
  // The ink the rules between the tables' cells are measured on (span_ink).
  std::optional<SpanInk> span_ink;
  std::vector<ParagraphPtr> text_paras;
  std::vector<BoxF> leaves;  // the XY-cut leaves, in their reading order
  std::vector<BoxF> empty_leaves;
  // Figures drawn in lines: kept as pictures, never read as text.
  std::vector<BoxF> figures;
  cv::Mat pic_mask;
  bool flow = false;

  // Announces a stage: an ordinary failure of the callback is ignored; any
  // other thrown value (a cancel signal) leaves the pipeline.
  void stage(const char* text) const;
};

// A deskew of at least this many degrees is tested against the unturned page
// after the table search and may be taken back there.
inline constexpr double REVERT_TEST_MIN_DEG = 1.5;

// Stage 1: fold lines, deskew, colour page, engine choice, the page's pool
// (with the graphics probe started on it), bordered grids, OCR image.
void prepare_page(PageState& s);
// Stage 2: pooled detection and Tesseract pass, table search, false-deskew
// revert, bordered grids against detected tables, ink mask and measures.
void search_tables_and_text(PageState& s);
// Stage 3 up to the late upside-down check: the engines' results collected.
void collect_engine_results(PageState& s);
// The late upside-down check: true when the page is confirmed upside down
// (the caller then re-runs the pipeline on the turned page).
bool late_upside_down(PageState& s);
// Stage 3 after the check: the text lines of the engine.
void build_text_lines(PageState& s);
// The hybrid engine's fill material: its Tesseract words, then its neural
// lines that no word explains, as words.
void rebuild_hybrid_fill(PageState& s);
// Stage 4 steps.
void assemble_tables(PageState& s);
void add_grid_tables(PageState& s);
// The page's figures drawn in lines and its XY-cut leaves around the
// tables and figures.
void cut_page(PageState& s);
// Regions the page's pass may have read worse than a picture of their own
// read again, in as few Tesseract runs as they fit, and each weighed against
// the page's words; the tables filled again from the words that stand.
void reread_regions(PageState& s);
// Fills every table of `table_plans` again from the page's words.
void refill_tables(PageState& s);
void lay_out_text(PageState& s);
void take_pictures(PageState& s);
// Starts `_photo_probe` of the colour page on the page's pool (which must exist).
void start_graphics_probe(PageState& s);
void finish_page(PageState& s);
void flow_test(PageState& s);

// Small shared helpers.
// The colour page and its raster, which change together (the raster made
// here unless given).
void set_page_color(PageState& s, cv::Mat page);
void set_page_color(PageState& s, cv::Mat page, PageRaster raster);
// The Tesseract words the page's typed blanks are told by: the hybrid pass's
// where it read any, else the page's own; none without either.
const std::vector<TessWord>* underline_words(const PageState& s);
// The page's underline strokes at the shortest blank of its type: found on
// the colour page once, for every step that looks for fill-in blanks.
const std::vector<StrokeSegment>& page_underlines(PageState& s);
// The colour page's ink for the merged cells of its tables, made once.
const SpanInk& span_ink(PageState& s);
BoxF to_boxf(const BoxI& b);
std::vector<BoxF> to_boxf(const std::vector<BoxI>& v);

}  // namespace orvanta::pagemind::pipeline
