// A page with every element at its scan position: text lines in page-anchored
// frames, tables floating at their boxes, pictures framed.
#include <algorithm>
#include <cmath>

#include "bands/bands.hpp"
#include "docx/blocks.hpp"
#include "metrics/text_metrics.hpp"
#include "orvanta/layout/constants.hpp"
#include "positioned/body_snap.hpp"
#include "positioned/dense_run.hpp"
#include "positioned/frame_geometry.hpp"
#include "positioned/line_size.hpp"
#include "positioned/room.hpp"
#include "positioned/unify_page.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {

void _emit_page_positioned(ExportContext& ctx, docx::Document& doc, LayoutPage& page) {
  if (page.width_px <= 0) {
    _emit_page_flow(ctx, doc, page);
    return;
  }
  _normalize_paragraph_fonts(page);
  _clamp_dense_run_fonts(page);
  const int dpi = _word_fit_dpi(page);
  const auto room = _vertical_room(page.elements);
  const double tbl_pt = _table_font_pt(_unify_page_fonts(page, dpi, room));
  auto tw = [dpi](double v) { return _px_to_twips(v, dpi); };
  auto body = doc.body();
  // Tables are placed from the top margin, which on a positioned page is the
  // page's top edge: LibreOffice leaves a table placed from the page's top
  // edge in the text flow, at the top of the page, when it stands in the
  // lower half of the page.
  constexpr const char* TABLE_V_ANCHOR = "margin";

  for (size_t idx = 0; idx < page.elements.size(); ++idx) {
    const Element& el = page.elements[idx];
    const BoxI box = _elem_box(el);
    const int left = box[0], top = box[1], right = box[2], bottom = box[3];
    const auto& k = kind_of(el);
    // A table right after framed lines takes them with it in LibreOffice
    // (they vanish, and the table loses its place): an empty paragraph
    // without a frame stands between them.
    if (k == "form_table" || k == "table") doc.add_paragraph();
    if (k == "form_table") {
      auto ft = element_as<FormTable>(el);
      auto table = _render_form_table(body, *ft);
      if (!table) continue;
      _set_table_position(*table, tw(left), tw(top), TABLE_V_ANCHOR);
      doc.add_paragraph();
    } else if (k == "table") {
      auto t = element_as<Table>(el);
      auto table = _render_table(ctx, body, *t);
      if (!table) continue;
      _apply_table_widths(*table, *t, dpi);
      _compact_positioned_table(*table, *t, dpi, tbl_pt);
      _set_table_position(*table, tw(left), tw(top), TABLE_V_ANCHOR);
      doc.add_paragraph();
    } else if (k == "picture") {
      auto pic = element_as<Picture>(el);
      auto para = _render_picture(body, *pic, false, static_cast<double>(page.width_px) / dpi);
      const int w_px = std::max(1, right - left);
      _set_frame(para, tw(left), tw(top), tw(w_px));
    } else {
      auto p = element_as<Paragraph>(el);
      if (!p) continue;
      int avail_h_px = bottom - top;
      if (room[idx] && *room[idx] < avail_h_px) avail_h_px = std::max(1, static_cast<int>(*room[idx]) - 3);
      const double avail_h_pt = std::max<double>(MIN_FONT_PT, avail_h_px * 72.0 / dpi);
      auto [x_px, w_px] = _frame_geometry(*p, left, right, page.width_px, dpi);
      const double base_pt = p->font_unified ? p->font_pt : std::min(p->font_pt, avail_h_pt);
      const double box_w = (p->fit_w_px && *p->fit_w_px != 0) ? *p->fit_w_px : right - left;
      if (box_w > w_px) w_px = static_cast<int>(box_w);
      const double fit_pt = _positioned_line_pt(*p, base_pt, avail_h_pt, static_cast<int>(box_w), w_px, dpi);
      const bool bold = p->bold ? true : p->is_heading;
      const int n_lines = std::max(1, _estimate_wrapped_lines(p->text, fit_pt, w_px, dpi, bold, p->italic));
      const double per_line_pt = avail_h_pt / n_lines;
      auto para = _render_paragraph(body, *p, false, fit_pt);
      const double line_h_pt = std::max(fit_pt, per_line_pt);
      para.set_spacing(0.0, 0.0);
      auto sp = docx::property(para.pPr(), "w:spacing");
      sp.remove_attribute("w:line");
      sp.remove_attribute("w:lineRule");
      sp.append_attribute("w:line") = std::to_string(std::lrint(20 * line_h_pt)).c_str();
      sp.append_attribute("w:lineRule") = "exact";
      _set_frame(para, tw(x_px), tw(top), tw(w_px));
    }
  }
}

}  // namespace orvanta::pagemind
