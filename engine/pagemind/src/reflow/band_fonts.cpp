#include "reflow/band_fonts.hpp"

#include <algorithm>
#include <cmath>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/text.hpp"
#include "bands/bands.hpp"
#include "lines/stats.hpp"
#include "positioned/size_common.hpp"
#include "reflow/prepare_fonts.hpp"

namespace orvanta::pagemind {

namespace {
// The median height of the boxes of a page's text lines, in pixels.
double median_box_h(const std::vector<ParagraphPtr>& paras) {
  std::vector<double> hs;
  for (const auto& p : paras) hs.push_back(std::max(1, p->bottom - p->top));
  return detail::median(hs);
}

// The largest type the page's pitch holds as its sheet writes it, to the
// nearest half point (a page set a pixel tighter than the writer's line
// keeps its size); 0 where the pitch is not known.
double pitch_type_pt(const PageSheet& sheet) {
  const double pitch = sheet.line_pitch_pt();
  return pitch > 0 ? std::round(pitch / PageSheet::LINE_HEIGHT_EM * 2.0) / 2.0 : 0.0;
}

// The body size a page's own type gives on its sheet: its median line height
// in pixels, as a type size, in the inches the sheet writes a pixel of text.
// Where the body lines' letters gave them a smaller size than their boxes by
// more than its rounding (a keystoned photo's tilted lines), by as much less.
double page_body_pt(const LayoutPage& page, const std::vector<ParagraphPtr>& paras) {
  const PageSheet sheet = _page_sheet(page);
  const double scale = sheet.text_scale;
  if (!(scale > 0)) return detail::BAND_BODY_PT;
  const double med = median_box_h(paras);
  double pt = med / detail::BAND_LINE_EM * 72.0 * scale;
  const int dpi = page.dpi > 0 ? page.dpi : PDF_RENDER_DPI;
  const double box_pt = med * 72.0 / dpi;
  std::vector<double> body;
  for (const auto& p : paras)
    if (!p->is_heading && p->bottom - p->top >= 0.7 * med && p->bottom - p->top <= 1.4 * med)
      body.push_back(p->font_pt);
  if (!body.empty() && detail::median(body) < box_pt - 0.5) pt *= detail::median(body) / box_pt;
  pt = std::round(pt * 2.0) / 2.0;
  // The body's lines follow one another at the page's pitch: a type larger
  // than a line of the pitch holds (boxes of a photo's tilted or curved
  // lines are taller than its letters, and its letters, below the floor of
  // the sizes read at the picture's resolution, tell nothing) would take
  // more room than the page gives its text, and the sheet would not hold it.
  if (const double cap = pitch_type_pt(sheet); cap > 0) pt = std::min(pt, cap);
  return std::clamp(pt, detail::BAND_BODY_MIN_PT, detail::BAND_BODY_MAX_PT);
}

// Whether a line stands in the page's run of lines: a line above or below
// it, overlapping it across, has its middle within PITCH_RUN pitches of its
// own (`pitch_px` in page pixels). A head stands apart by more.
constexpr double PITCH_RUN = 1.25;
bool in_line_run(const Paragraph& p, const std::vector<ParagraphPtr>& paras, double pitch_px) {
  const double c = (p.top + p.bottom) / 2.0;
  for (const auto& q : paras) {
    if (q.get() == &p || std::min(p.right, q->right) <= std::max(p.left, q->left)) continue;
    const double d = std::abs((q->top + q->bottom) / 2.0 - c);
    if (d >= 0.5 * pitch_px && d <= PITCH_RUN * pitch_px) return true;
  }
  return false;
}


}  // namespace

void _bands_standardize_fonts(ExportContext& ctx, std::vector<LayoutPage>& pages) {
  for (auto& page : pages) {
    if (page.text_layer) continue;
    _flow_prepare_fonts(ctx, page);
    // A table's measured type was taken at the page's resolution; the sheet
    // writes a photographed page's pixels at its own scale.
    const double scale = _page_sheet(page).text_scale;
    const int dpi = page.dpi > 0 ? page.dpi : PDF_RENDER_DPI;
    if (scale > 0) {
      const double k = dpi * scale;
      for (const Element& e : page.elements)
        if (auto t = element_as<Table>(e); t && t->font_pt)
          t->font_pt = std::max(std::round(*t->font_pt * k * 2.0) / 2.0, static_cast<double>(MIN_FONT_PT));
    }
    const auto paras = detail::text_paragraphs(page);
    // A page of four or five lines (a table page's title, captions and a
    // closing line) was snapped to the height of its line boxes, which is
    // some 0.92 of the type: it is set from its own type like a longer page,
    // or its text and with it its tables' cells would be written a size
    // smaller than printed.
    if (static_cast<int>(paras.size()) < detail::SNAP_MIN_LINES) continue;
    std::vector<std::pair<double, double>> votes;
    for (const auto& p : paras)
      votes.emplace_back(p->font_pt, static_cast<double>(text::length(p->text)));
    const double body = detail::dominant_size(votes);
    if (body <= 0.0) continue;
    const double target = page_body_pt(page, paras);
    // Short lines (heads, captions) from their own measured type, as the
    // sheet writes a pixel of the page: the body's rounding is none of theirs.
    // So are lines set in a type of their own, however long: a letterhead's
    // address over a letter is no line of its body.
    const double factor = scale > 0 ? dpi * scale / detail::BAND_LINE_EM : target / body;
    const double med_h = median_box_h(paras);
    const PageSheet sheet = _page_sheet(page);
    const double run_cap = scale > 0 ? pitch_type_pt(sheet) : 0.0;
    const double pitch_px = sheet.line_pitch_px / std::max(1e-9, sheet.type_scale);
    for (const auto& p : paras) {
      if (!p->font_pt0) p->font_pt0 = p->font_pt;
      if (detail::word_count(p->text) >= 8 && !ctx.own_size.count(p)) {
        p->font_pt = target;
      } else {
        // A size on the floor of those read at the page's resolution tells
        // only that the letters are no larger (a small photo's fall below
        // it, and scaled by the sheet the floor would set them far larger
        // than its body): the line's box against the body's tells its type,
        // within that bound (a long line's box, tilted, is taller).
        const double own = scale > 0 && p->font_pt <= MIN_FONT_PT
                               ? std::min(target * std::max(1, p->bottom - p->top) / med_h, p->font_pt * factor)
                               : p->font_pt * factor;
        double scaled = std::min(own, detail::BAND_BODY_PT * detail::BAND_HEAD_MAX_K);
        // A short line within the run of the page's lines is set in the
        // type their pitch holds, however tall its box (a blank's rule or a
        // leaning line under it), unless its letters are of a type of their
        // own (an opening list set larger than the text under it).
        if (run_cap > 0 && scaled > run_cap && !ctx.own_size.count(p) && in_line_run(*p, paras, pitch_px))
          scaled = run_cap;
        p->font_pt = scaled > MIN_FONT_PT ? scaled : static_cast<double>(MIN_FONT_PT);
      }
      p->font_unified = true;
    }
  }
}

}  // namespace orvanta::pagemind
