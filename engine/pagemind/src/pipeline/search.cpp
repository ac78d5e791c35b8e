// Stage 2: the neural detection and the Tesseract pass started beside the
// table search, the false-deskew revert, the bordered grids against the
// detected tables, and the page's ink measures.
#include <cmath>
#include <map>
#include <set>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/neuroread/neuroread.hpp"
#include "orvanta/preprocess/preprocess.hpp"
#include "orvanta/segmentation/segmentation.hpp"
#include "grids/grids.hpp"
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

}  // namespace

void search_tables_and_text(PageState& s) {
  s.stage(STAGE_SEARCH);
  const bool i2t_lazy_words = switch_set("ORVANTA_I2TWORDS") && s.engine != "onnx";
  s.onnx_fut.reset();
  s.tess_fut.reset();
  s.tess_res.reset();
  if (s.ex) {
    if (s.use_onnx) {
      s.onnx_fut = s.ex->submit([page = s.page_color] { return neuroread::detect(page); });
    }
    if (s.engine != "onnx" && !i2t_lazy_words) {
      cv::Mat rgb = as_rgb(s.image).clone();
      s.tess_fut = s.ex->submit([rgb, lang = s.lang, dpi = s.dpi, memo = s.memo] {
        const RunMemoScope scope(memo);
        return _tesseract_page_lines_words(rgb, lang, dpi);
      });
    }
  }
  if (i2t_lazy_words) s.tess_res = _tesseract_page_lines_words(as_rgb(s.image), s.lang, s.dpi);

  std::optional<std::vector<TessWord>> words;
  if (s.tess_res) words = s.tess_res->second;
  take(s, _extract_tables_from_page(s.page_color, s.ocr, words));

  if (s.do_preprocess && std::fabs(s.angle) >= REVERT_TEST_MIN_DEG) {
    const bool no_tbl = !has_real_table(s.tables, s.grids);
    const cv::Mat straight = preprocess::rotate_color(s.original, 0.0);
    const auto [h0, v0] = _axial_grid_strength(straight);
    const auto [ha, va] = _axial_grid_strength(s.page_color);
    const bool straighter = h0 >= 3 && v0 >= 3 && h0 - ha >= 2 && (h0 + v0) - (ha + va) >= 3;
    if (no_tbl || straighter) {
      DetectedTables d0 = _extract_tables_from_page(straight, s.ocr);
      if (straighter || has_real_table(d0.tables, d0.grids)) {
        s.angle = 0.0;
        s.page_color = straight;
        take(s, std::move(d0));
        // Work started for the turned page runs out on its own, unread.
        s.onnx_fut.reset();
        s.tess_fut.reset();
        s.tess_res.reset();
        s.strong_grids.clear();
        s.frames.clear();
        if (!switch_set("ORVANTA_NOBORDERGRID")) s.strong_grids = _detect_bordered_grid(s.page_color, &s.frames);
        s.image = _ocr_image_for(s.original, true, 0.0, s.strong_grids);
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
  s.mask = segmentation::to_ink_mask(s.image);
  s.char_h = segmentation::estimate_char_height(s.mask);
  s.page_width = s.image.cols;
}

}  // namespace orvanta::pagemind::pipeline
