// A page written as one top-down flow, blank paragraphs echoing large gaps.
#include <algorithm>

#include "bands/bands.hpp"
#include "bands/emit_util.hpp"
#include "docx/blocks.hpp"
#include "reflow/prepare_fonts.hpp"

namespace orvanta::pagemind {
namespace {

int top_of(const Element& e) {
  if (auto p = element_as<Paragraph>(e)) return p->top;
  if (auto p = element_as<Picture>(e)) return p->top;
  if (auto p = element_as<Table>(e)) return p->top;
  if (auto p = element_as<FormTable>(e)) return p->top();
  return 0;
}
int left_of(const Element& e) {
  if (auto p = element_as<Paragraph>(e)) return p->left;
  if (auto p = element_as<Picture>(e)) return p->left;
  if (auto p = element_as<FormTable>(e)) return p->left();
  return 0;  // a table has no left edge of its own
}

}  // namespace

void _emit_page_flow(ExportContext& ctx, docx::Document& doc, LayoutPage& page) {
  _flow_prepare_fonts(ctx, page);
  std::vector<Element> ordered = page.elements;
  std::stable_sort(ordered.begin(), ordered.end(), [](const Element& a, const Element& b) {
    const int ta = top_of(a), tb = top_of(b);
    if (ta != tb) return ta < tb;
    return left_of(a) < left_of(b);
  });
  const int page_w = page.width_px > 0 ? page.width_px : detail::UNKNOWN_PAGE_W;
  // A blank line stays where it is and parts the lines around it.
  const auto flow = detail::merge_paragraph_runs(ordered, page_w, /*blank_ends_run=*/true, page.elements);
  const double med_h = median_line_h(flow);
  // A page without a resolution is at the render resolution, as everywhere
  // else in the writers; dividing by 1 would give indents of inches per pixel.
  const int dpi = page.dpi > 0 ? page.dpi : PDF_RENDER_DPI;

  auto body = doc.body();
  std::optional<int> prev_bottom;
  for (const auto& el : flow) {
    const auto& k = kind_of(el);
    if (k == "form_table") {
      if (_render_form_table(body, *element_as<FormTable>(el))) doc.add_paragraph();
      prev_bottom.reset();
    } else if (k == "table") {
      const auto t = element_as<Table>(el);
      if (_render_table(ctx, body, *t, _band_table_width_in(page, *t))) doc.add_paragraph();
      prev_bottom.reset();
    } else if (k == "picture") {
      auto pic = element_as<Picture>(el);
      _render_picture(body, *pic);
      prev_bottom = pic->bottom();
    } else if (auto p = element_as<Paragraph>(el)) {
      if (prev_bottom) {
        const int n = static_cast<int>((p->top - *prev_bottom) / std::max(1.0, 1.5 * med_h));
        for (int i = 0; i < std::min(6, std::max(0, n)); ++i) doc.add_paragraph();
      }
      auto written = _render_paragraph(body, *p);
      detail::flow_paragraph_format(written, *p, dpi, _band_text_width_in(page));
      prev_bottom = p->bottom;
    }
  }
}

}  // namespace orvanta::pagemind
