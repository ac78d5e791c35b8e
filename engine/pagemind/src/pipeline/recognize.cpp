// Stage 3: the engines' results, the late upside-down check and the page's
// text lines (neural, hybrid or Tesseract).
#include <cmath>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/preprocess/preprocess.hpp"
#include "lines/onnx_lines.hpp"
#include "lines/retext.hpp"
#include "pipeline/page_state.hpp"
#include "settings/engine_settings.hpp"
#include "textlayer/gutter.hpp"
#include "tesseract/cyrillic_reread.hpp"
#include "tesseract/slashed_label.hpp"
#include "tesseract/flip.hpp"
#include "tesseract/orientation.hpp"
#include "reread/reread.hpp"
#include "tesseract/word_blanks.hpp"
#include "tesseract/word_rows.hpp"

namespace orvanta::pagemind::pipeline {

void collect_engine_results(PageState& s) {
  s.stage(STAGE_RECOGNIZE);
  s.det.reset();
  if (s.use_onnx) s.det = s.onnx_fut ? s.onnx_fut->get() : neuroread::detect(s.page_color);
  s.floor_rules.clear();
  if (s.engine != "onnx") {
    FloorReading floor = s.tess_fut ? s.tess_fut->get() : _floor_pass(as_rgb(s.page_color), s.lang, s.dpi, s.mask, as_rgb(s.original), s.angle);
    if (!s.tess_res) s.tess_res = std::move(floor.reading);
    s.floor_rules = std::move(floor.rules);
    s.cleaned_read = floor.cleaned_read;
  }
  if (s.ex) s.ex->shutdown();
}

bool late_upside_down(PageState& s) {
  if (!s.meta) return false;
  const bool pending = s.meta->osd_pending.value_or(false);
  s.meta->osd_pending.reset();
  if (!pending || !s.tess_res) return false;
  if (!_flip_suspect(s.tess_res->second)) return false;
  int rot = 0;
  double conf = 0.0;
  try {
    const OsdReport d = tesseract_osd(as_rgb(s.original));
    rot = d.rotate;
    conf = d.orientation_conf;
  } catch (const std::exception&) {
    rot = 0;  // too little text or no answer: the page goes on as it is
  }
  if (rot != 180 || conf < engine_settings().OSD_MIN_CONF) return false;
  // A page with too little text to judge (a photo, a drawing) stays as it is:
  // turned, it must read as text.
  return _confident_words(rotate_clockwise(s.original, 180)) >= ROT_VERIFY_MIN;
}

void build_text_lines(PageState& s) {
  s.all_lines.reset();
  if (s.use_onnx && s.engine != "hybrid") s.all_lines = _onnx_lines_lazy(*s.det, std::nullopt, true);

  s.hybrid_tess_lines.reset();
  s.hybrid_tess_words.reset();
  s.col_gutter.reset();
  if (s.engine == "hybrid" && s.det) {
    s.hybrid_tess_lines = s.tess_res.value().first;
    s.hybrid_tess_words = s.tess_res.value().second;
    auto lines = _onnx_lines_lazy(*s.det, s.hybrid_tess_words, !engine_settings().ONNX_LAZY_REC);
    if (!switch_set("ORVANTA_NOCOLSPLIT")) {
      s.col_gutter = _detect_text_gutter(_tess_words_to_rows(*s.hybrid_tess_words), s.page_width);
      if (s.col_gutter) {
        for (double x : s.fold_xs) {
          if (std::fabs(*s.col_gutter - x) <= 25) {
            s.col_gutter.reset();
            break;
          }
        }
      }
    }
    s.all_lines = _retext_lines_with_tesseract(lines, *s.hybrid_tess_words, s.col_gutter);
  }

  if (s.use_onnx) {
    s.tess_lines.reset();
    s.tess_word_tuples.reset();
  } else {
    // The page's pass itself takes these mends: the flow lines are read off
    // it too.
    auto& [lines, words] = s.tess_res.value();
    _split_words_at_blanks(lines, words, s.image);
    _spell_cyrillic_acronyms(lines, words, reread_lang(words, s.lang));
    _mend_slashed_tax_label(lines, words, s.image);
    s.tess_lines = lines;
    s.tess_word_tuples = words;
  }

  rebuild_hybrid_fill(s);
}

void rebuild_hybrid_fill(PageState& s) {
  s.hybrid_fill.reset();
  if (!s.hybrid_tess_words || !s.all_lines) return;
  std::vector<TessWord> fill = *s.hybrid_tess_words;
  for (const TextLine& ln : *s.all_lines) {
    if (text::strip(ln.text).empty()) continue;
    const auto& b = ln.box;
    bool covered = false;
    for (const TessWord& w : *s.hybrid_tess_words) {
      const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
      if (b[0] <= cx && cx <= b[2] && b[1] <= cy && cy <= b[3]) {
        covered = true;
        break;
      }
    }
    // Consumers read only the box and the text of the fill material.
    if (!covered) fill.push_back(TessWord{ln.box, ln.text, ln.score, {}});
  }
  s.hybrid_fill = std::move(fill);
}

}  // namespace orvanta::pagemind::pipeline
