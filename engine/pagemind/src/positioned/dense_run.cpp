/*
 * Bounds the type sizes of text lines by how closely the lines follow one another down the page.
 * The lines are sorted by top, the steps between overlapping neighbours give a page-wide pitch,
 * and that pitch splits them into runs. A run that is long enough then gets a pitch of its own,
 * against which the sizes of its lines are checked and replaced in place.
 */
#include "positioned/dense_run.hpp"

#include <algorithm>

#include "lines/elem_box.hpp"
#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "positioned/size_common.hpp"

namespace orvanta::pagemind {

std::optional<int> _robust_step(std::vector<int> steps) {
  // Pieces of one printed line share nearly the same top; their tiny steps would pull the pitch
  // towards zero.
  std::erase_if(steps, [](int s) { return s <= 2; });
  if (steps.empty()) return std::nullopt;
  std::sort(steps.begin(), steps.end());
  // Whole-number index: the fourth smallest of ten steps, the smallest of three or fewer. Sitting
  // below the middle keeps paragraph gaps from raising the pitch.
  return steps[steps.size() * 3 / 10];
}

void _clamp_dense_run_fonts(LayoutPage& page) {
  if (switch_set("ORVANTA_NODENSEFONT")) return;
  auto lines = detail::text_paragraphs(page);
  if (static_cast<int>(lines.size()) < detail::DENSE_RUN_MIN) return;
  const int dpi = page.dpi > 0 ? page.dpi : PDF_RENDER_DPI;
  std::stable_sort(lines.begin(), lines.end(),
                   [](const ParagraphPtr& a, const ParagraphPtr& b) { return a->top < b->top; });
  std::vector<BoxI> boxes;
  boxes.reserve(lines.size());
  for (const auto& p : lines) boxes.push_back(_elem_box(*p));

  auto overlap_x = [](const BoxI& a, const BoxI& b) { return a[0] < b[2] && b[0] < a[2]; };
  std::vector<int> steps;
  for (size_t k = 0; k + 1 < boxes.size(); ++k) {
    if (overlap_x(boxes[k], boxes[k + 1])) steps.push_back(boxes[k + 1][1] - boxes[k][1]);
  }
  const auto page_pitch = _robust_step(steps);
  if (!page_pitch) return;

  std::vector<std::vector<size_t>> runs{{0}};
  for (size_t k = 0; k + 1 < boxes.size(); ++k) {
    const auto& a = boxes[k];
    const auto& b = boxes[k + 1];
    const int dist = b[1] - a[1];
    const int h1 = std::max(a[3] - a[1], 1), h2 = std::max(b[3] - b[1], 1);
    const double ratio = static_cast<double>(h2) / h1;
    const bool similar = ratio >= 0.58 && ratio <= 1.72;
    // At a page pitch of 40 px a step of up to 140 px continues the run.
    if (overlap_x(a, b) && similar && dist <= 3.5 * *page_pitch) {
      runs.back().push_back(k + 1);
    } else {
      runs.push_back({k + 1});
    }
  }

  for (const auto& run : runs) {
    if (static_cast<int>(run.size()) < detail::DENSE_RUN_MIN) continue;
    std::vector<int> run_steps;
    for (size_t m = 0; m + 1 < run.size(); ++m)
      run_steps.push_back(boxes[run[m + 1]][1] - boxes[run[m]][1]);
    const auto pitch = _robust_step(run_steps);
    if (!pitch) continue;
    const double pitch_pt = _font_pt_from_px(*pitch, dpi, ONNX_LINE_CALIBRATION);
    const double trigger = pitch_pt * detail::DENSE_RUN_FONT_TRIGGER;
    // For a pitch of 20 pt the trigger is 32 and the cap 23, so a 30 pt line stands and a 34 pt
    // line drops to 23.
    const double cap = round_half_even(pitch_pt * detail::DENSE_RUN_FONT_SLACK);
    for (size_t pos : run) {
      if (lines[pos]->font_pt > trigger) lines[pos]->font_pt = cap;
    }
  }
}

}  // namespace orvanta::pagemind
