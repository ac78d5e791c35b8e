// Stage 2: the neural detection and the Tesseract pass started beside the
// table search, the false-deskew revert, the bordered grids against the
// detected tables, and the page's ink measures.
#include <cmath>
#include <future>
#include <map>
#include <set>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/neuroread/neuroread.hpp"
#include "orvanta/preprocess/preprocess.hpp"
#include "orvanta/segmentation/segmentation.hpp"
#include "grids/grids.hpp"
#include "grids/line_morph.hpp"
#include "grids/page_image.hpp"
#include "reread/reread.hpp"
#include "tesseract/runner.hpp"
#include "tesseract/told_dpi.hpp"
#include "ocrclean/ocrclean.hpp"
#include "pipeline/grid_reconcile.hpp"
#include "pipeline/page_state.hpp"
#include "settings/engine_settings.hpp"
#include "tables/table_extract.hpp"
#include "tables/table_vetoes.hpp"
#include "tesseract/orientation.hpp"

namespace orvanta::pagemind::pipeline {

namespace {

bool has_real_table(const std::vector<TablePtr>& ts, const std::vector<std::optional<GridEdges>>& gs) {
  const size_t n = std::min(ts.size(), gs.size());
  for (size_t i = 0; i < n; ++i) {
    const Table& t = *ts[i];
    if (!t.rows.empty()) {
      if (!_is_degenerate_table(t)) return true;
      continue;
    }
    if (gs[i] && gs[i]->row_edges.size() >= 3 && gs[i]->col_edges.size() >= 3) return true;
  }
  return false;
}

void take(PageState& s, DetectedTables d) {
  s.tables = std::move(d.tables);
  s.tboxes = std::move(d.boxes);
  s.grids = std::move(d.grids);
  s.ruled_columns = std::move(d.ruled_columns);
}

// Below this share of the page's ink read as words, the cleaned page is read
// whole beside the floor.
constexpr double CLEANED_PASS_BELOW_SHARE = 0.8;

// The longest a rule the preparation may wear away is thick, and the least
// it is long, in pixels.
constexpr int THIN_RULE_PX = 4;
constexpr int RULE_MIN_PX = 60;
// A rule is this much darker than the paper around it, within this window.
constexpr int RULE_WINDOW_PX = 31;
constexpr double RULE_CONTRAST = 6;
// The border of the picture, this share of its shorter side, holds no rule.
constexpr double EDGE_SHARE = 0.015;

// The page's ink: the cleaned page's, with the thin rules of the page as it
// was printed. The cleaned page's median wears a rule of a pixel or two away
// (the grey hairlines between a printed table's rows), its threshold takes a
// pale one for paper, and a cell whose rules the ink does not show is no cell
// of its own to read apart.
cv::Mat page_ink(const cv::Mat& cleaned, const cv::Mat& page_grey) {
  cv::Mat ink = segmentation::to_ink_mask(cleaned);
  if (page_grey.size() != ink.size()) return ink;
  // Rules are told from the paper beside them: a table's hairline is a pale
  // grey that the page's one threshold for its type takes for paper.
  cv::Mat printed;
  cv::adaptiveThreshold(page_grey, printed, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV,
                        RULE_WINDOW_PX, RULE_CONTRAST);
  using detail::LineOp;
  for (const bool horiz : {true, false}) {
    const cv::Mat runs = detail::line_morph(printed, horiz, {{LineOp::open, RULE_MIN_PX}});
    // Only thin runs: a shadow's dark patch, or the surround of a
    // photographed sheet, is wide both ways, and its edges are no rules.
    const cv::Mat thick =
        detail::line_morph(runs, !horiz, {{LineOp::open, THIN_RULE_PX + 1}, {LineOp::dilate, 2 * THIN_RULE_PX + 3}});
    cv::Mat thin = runs & ~thick;
    // Nor are the streaks along a scan's edge, where the lid's shadow falls.
    const int edge = std::max(8, static_cast<int>(EDGE_SHARE * std::min(thin.cols, thin.rows)));
    if (thin.cols > 2 * edge && thin.rows > 2 * edge) {
      cv::Mat inner = cv::Mat::zeros(thin.size(), CV_8UC1);
      inner(cv::Rect(edge, edge, thin.cols - 2 * edge, thin.rows - 2 * edge)).setTo(255);
      thin &= inner;
    }
    ink |= thin;
  }
  return ink;
}

// The page's ink mask from its OCR image and colour page, with the height of
// its letters measured on it: the two change together, and each costs a pass
// over the whole page.
void take_page_ink(PageState& s) {
  s.mask = page_ink(s.image, s.raster.grey);
  s.char_h = segmentation::estimate_char_height(s.mask);
}

// The page's own Tesseract words, handed to the table detector when its
// geometry finds no table and it reads the page's words instead: the floor
// pass is the page's one whole-page reading, shared by every later step.
class FloorOcr : public TableOcrSource {
 public:
  explicit FloorOcr(std::shared_future<FloorReading> floor) : floor_(std::move(floor)) {}
  std::optional<OcrData> of(const cv::Mat& document) override {
    return detail::WordsOCR(&floor_.get().reading.second).of(document);
  }

 private:
  std::shared_future<FloorReading> floor_;
};

// Starts the floor pass on the straightened page: on the page's pool where
// there is one and `pooled`, else when first asked for (by the table
// detector or stage 3).
// `angle`: the turn that made the colour page of the page as it came.
void start_floor_pass(PageState& s, double angle, bool pooled = true) {
  cv::Mat rgb = as_rgb(s.page_color).clone();
  cv::Mat given;
  if (angle != 0.0) given = as_rgb(s.original).clone();
  take_page_ink(s);
  // The cleaned page, where the page's preparation changed it.
  cv::Mat cleaned;
  if (s.do_preprocess) {
    const cv::Mat& grey = s.raster.grey;
    const cv::Mat own = detail::to_gray8(s.image);
    if (grey.size() == own.size() && cv::norm(grey, own, cv::NORM_INF) > 0) cleaned = own.clone();
  }
  s.told_dpi = _told_dpi(s.source_told_dpi > 0 ? s.source_told_dpi : s.dpi, s.char_h);
  auto task = [rgb, given, angle, cleaned, ink = s.mask, char_h = s.char_h, lang = s.lang, dpi = s.told_dpi, memo = s.memo] {
    const RunMemoScope scope(memo);
    FloorReading floor = _floor_pass(rgb, lang, dpi, ink, given, angle);
    // Where the floor left much of the page's ink unread, the cleaned page
    // is read whole beside it.
    if (!cleaned.empty() && _ink_read_share(floor.reading.second, ink, char_h) < CLEANED_PASS_BELOW_SHARE) {
      try {
        floor.reading = _with_cleaned_reading(floor.reading, _tesseract_page_lines_words(as_rgb(cleaned), lang, dpi), char_h);
        floor.cleaned_read = true;
      } catch (const TesseractError&) {
        // the floor's reading stands
      }
    }
    return floor;
  };
  s.tess_fut = s.ex && pooled ? s.ex->submit(std::move(task))
                              : std::async(std::launch::deferred, std::move(task)).share();
}

}  // namespace

void search_tables_and_text(PageState& s) {
  s.stage(STAGE_SEARCH);
  const bool i2t_lazy_words = switch_set("ORVANTA_I2TWORDS") && s.engine != "onnx";
  s.onnx_fut.reset();
  s.tess_fut.reset();
  s.tess_res.reset();
  if (s.ex && s.use_onnx) s.onnx_fut = s.ex->submit([page = s.page_color] { return neuroread::detect(page); });
  if (s.engine != "onnx") start_floor_pass(s, s.angle);
  if (i2t_lazy_words) s.tess_res = s.tess_fut->get().reading;

  // Without the page's words the detector reads the page through the
  // caller's source (the neural engine alone has no floor pass).
  std::optional<FloorOcr> floor_ocr;
  auto table_ocr = [&]() -> TableOcrSource* {
    if (!s.tess_fut) return s.ocr;
    floor_ocr.emplace(*s.tess_fut);
    return &*floor_ocr;
  };
  std::optional<std::vector<TessWord>> words;
  if (s.tess_res) words = s.tess_res->second;
  take(s, _extract_tables_from_page(s.page_color, table_ocr(), words));

  if (s.do_preprocess && std::fabs(s.angle) >= REVERT_TEST_MIN_DEG) {
    const bool no_tbl = !has_real_table(s.tables, s.grids);
    const cv::Mat straight = preprocess::rotate_color(s.original, 0.0);
    PageRaster straight_raster = page_raster(straight);
    const auto [h0, v0] = _axial_grid_strength(straight_raster);
    const auto [ha, va] = _axial_grid_strength(s.raster);
    const bool straighter = h0 >= 3 && v0 >= 3 && h0 - ha >= 2 && (h0 + v0) - (ha + va) >= 3;
    if (no_tbl || straighter) {
      // The unturned page is judged by geometry, then by its own reading.
      const cv::Mat turned_color = s.page_color, turned_image = s.image, turned_mask = s.mask;
      PageRaster turned_raster = s.raster;
      const double turned_char_h = s.char_h;
      const int turned_told_dpi = s.told_dpi;
      const auto turned_fut = s.tess_fut;
      set_page_color(s, straight, std::move(straight_raster));
      s.image = _ocr_image_for(s.original, true, 0.0, {});
      // Read only if the detector asks for the unturned page's words.
      if (s.engine != "onnx") start_floor_pass(s, 0.0, false);
      DetectedTables d0 = _extract_tables_from_page(straight, table_ocr());
      if (straighter || has_real_table(d0.tables, d0.grids)) {
        s.angle = 0.0;
        take(s, std::move(d0));
        // Work started for the turned page runs out on its own, unread.
        s.onnx_fut.reset();
        s.tess_res.reset();
        s.strong_grids.clear();
        s.frames.clear();
        if (!switch_set("ORVANTA_NOBORDERGRID")) s.strong_grids = _detect_bordered_grid(s.raster, &s.frames);
        s.image = _ocr_image_for(s.original, true, 0.0, s.strong_grids);
        take_page_ink(s);
      } else {
        set_page_color(s, turned_color, std::move(turned_raster));
        s.image = turned_image;
        s.mask = turned_mask;
        s.char_h = turned_char_h;
        s.told_dpi = turned_told_dpi;
        s.tess_fut = turned_fut;
      }
    }
  }

  // The colour page is final from here on.
  if (s.ex && !s.probe_fut) start_graphics_probe(s);

  {
    DetectedTables d{std::move(s.tables), std::move(s.tboxes), std::move(s.grids), std::move(s.ruled_columns)};
    _reconcile_with_grids(d, s.strong_grids);
    take(s, std::move(d));
  }
  if (s.mask.empty() || s.mask.size() != s.image.size()) take_page_ink(s);
  s.page_width = s.image.cols;
}

}  // namespace orvanta::pagemind::pipeline
