// Stage 1: the four versions of the page that the later stages work on.
#include <cmath>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/neuroread/neuroread.hpp"
#include "orvanta/preprocess/preprocess.hpp"
#include "grids/grids.hpp"
#include "ocrclean/ocrclean.hpp"
#include "pipeline/page_state.hpp"
#include "settings/engine_settings.hpp"

namespace orvanta::pagemind::pipeline {

void PageState::stage(const char* text) const {
  if (!stage_cb) return;
  try {
    stage_cb(text);
  } catch (const std::exception&) {
    // A failing progress display must not cost the page.
  }
}

void set_page_color(PageState& s, cv::Mat page) {
  PageRaster raster = page_raster(page);
  set_page_color(s, std::move(page), std::move(raster));
}

void set_page_color(PageState& s, cv::Mat page, PageRaster raster) {
  s.page_color = std::move(page);
  s.raster = std::move(raster);
}

BoxF to_boxf(const BoxI& b) { return {double(b[0]), double(b[1]), double(b[2]), double(b[3])}; }

std::vector<BoxF> to_boxf(const std::vector<BoxI>& v) {
  std::vector<BoxF> out;
  out.reserve(v.size());
  for (const auto& b : v) out.push_back(to_boxf(b));
  return out;
}

void prepare_page(PageState& s) {
  s.stage(STAGE_PREPARE);
  s.fold_xs.clear();
  if (s.do_preprocess) {
    auto [erased, xs] = _erase_fold_lines(s.original);
    s.original = erased;
    s.fold_xs = std::move(xs);
    s.angle = preprocess::deskew_angle(s.original);
  } else {
    s.angle = 0.0;
  }
  set_page_color(s, preprocess::rotate_color(s.original, s.angle));
  // The availability test is made only for the two neural engine texts.
  s.use_onnx = (s.engine == "onnx" || s.engine == "hybrid") && neuroread::is_available();
  // The page's pool is made here so that the graphics probe, which reads only
  // the colour page, can start at once: with Tesseract alone that page is
  // final now unless the table search may still take a large turn back. With
  // the neural engine the pool's two threads go to the detection and the
  // Tesseract pass first.
  s.ex.reset();
  s.probe_fut.reset();
  if (engine_settings().PAGE_THREADS > 1 && (s.use_onnx || s.engine != "onnx")) {
    s.ex = std::make_shared<PageThreads>(2);
    if (!s.use_onnx && !(s.do_preprocess && std::fabs(s.angle) >= REVERT_TEST_MIN_DEG)) start_graphics_probe(s);
  }
  s.strong_grids.clear();
  s.frames.clear();
  if (!switch_set("ORVANTA_NOBORDERGRID")) s.strong_grids = _detect_bordered_grid(s.raster, &s.frames);
  s.image = _ocr_image_for(s.original, s.do_preprocess, s.angle, s.strong_grids, s.page_color);
}

}  // namespace orvanta::pagemind::pipeline
