// The pipeline's entry: the stages in their fixed order, the late 180-degree
// re-run, and the engine choice.
#include "pipeline/process_image.hpp"

#include "orvanta/neuroread/neuroread.hpp"
#include "pipeline/page_state.hpp"
#include "tesseract/orientation.hpp"

namespace orvanta::pagemind {

PageResult _process_image(const cv::Mat& image, const std::string& lang, int dpi, TableOcrSource* ocr,
                          bool do_preprocess, const std::string& engine, PageMeta* meta,
                          const StageCallback& stage_cb) {
  pipeline::PageState s;
  s.lang = lang;
  s.dpi = dpi;
  s.source_told_dpi = meta && meta->told_dpi ? *meta->told_dpi : 0;
  s.told_dpi = s.source_told_dpi > 0 ? s.source_told_dpi : dpi;
  s.ocr = ocr;
  s.do_preprocess = do_preprocess;
  // "onnx" needs the neural engine for every line; without it the page is
  // read by Tesseract instead of coming back without any text source.
  s.engine = (engine == "onnx" && !neuroread::is_available()) ? "tesseract" : engine;
  s.meta = meta;
  s.stage_cb = stage_cb;
  s.original = image;
  s.memo = std::make_shared<RunMemo>();
  const RunMemoScope memo_scope(s.memo);

  pipeline::prepare_page(s);
  pipeline::search_tables_and_text(s);
  pipeline::collect_engine_results(s);
  if (pipeline::late_upside_down(s)) {
    meta->rotation = 180;
    const cv::Mat turned = rotate_clockwise(s.original, 180);
    return _process_image(turned, lang, dpi, ocr, do_preprocess, engine, meta, stage_cb);
  }
  pipeline::build_text_lines(s);
  pipeline::assemble_tables(s);
  pipeline::add_grid_tables(s);
  pipeline::cut_page(s);
  pipeline::reread_regions(s);
  pipeline::lay_out_text(s);
  pipeline::take_pictures(s);
  pipeline::finish_page(s);
  pipeline::flow_test(s);
  return {std::move(s.elements), s.flow};
}

}  // namespace orvanta::pagemind
