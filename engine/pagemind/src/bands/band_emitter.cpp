// The default page emitter: the page band by band, from top to bottom.
#include <algorithm>
#include <cstring>

#include "bands/bands.hpp"
#include "bands/emit_util.hpp"
#include "docx/blocks.hpp"
#include "orvanta/layout/env.hpp"
#include "reflow/merge.hpp"
#include "reflow/prepare_fonts.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {

void _emit_page_bands(ExportContext& ctx, docx::Document& doc, LayoutPage& page) {
  _flow_prepare_fonts(ctx, page);
  _attach_pictures_to_tables(page);
  const int dpi = page.dpi > 0 ? page.dpi : PDF_RENDER_DPI;
  const int page_w = page.width_px > 0 ? page.width_px : detail::UNKNOWN_PAGE_W;
  std::vector<double> hs;
  for (const auto& e : page.elements)
    if (kind_of(e) == "paragraph")
      if (auto p = element_as<Paragraph>(e)) hs.push_back(std::max(1, p->bottom - p->top));
  if (hs.empty()) hs.push_back(10);
  const double med_h = detail::median_of(hs);

  // The last block written before this page: the anchor of its floating
  // pictures goes right after it, at the top of the page's content.
  pugi::xml_node head_after;
  for (auto c = doc.body_element().last_child(); c; c = c.previous_sibling())
    if (c.type() == pugi::node_element && std::strcmp(c.name(), "w:sectPr") != 0) {
      head_after = c;
      break;
    }
  docx::Paragraph anchor;
  auto pic_anchor = [&]() {
    if (!anchor) anchor = _page_float_anchor(doc, head_after);
    return anchor;
  };
  auto body = doc.body();
  auto place_picture = [&](const Picture& pic) {
    if (!_band_keep_picture(pic, page)) return;
    auto a = pic_anchor();
    if (!_float_picture(doc, pic, page, dpi, a)) _render_picture(body, pic);
  };

  std::optional<int> prev_bottom;
  for (const auto& band : _page_bands(page)) {
    std::vector<Element> els;
    for (const auto& row : band.rows)
      for (const auto& en : row) els.push_back(en.element);
    if (band.mode == "grid") {
      _render_grid_band(ctx, doc, page, band.rows, dpi);
      doc.add_paragraph();
      prev_bottom.reset();
    } else if (band.mode == "table") {
      for (const auto& el : els) {
        const auto& k = kind_of(el);
        if (k == "form_table") {
          _render_form_table(body, *element_as<FormTable>(el));
        } else if (k == "table") {
          _render_table(ctx, body, *element_as<Table>(el), _band_text_width_in(page));
        } else if (k == "picture") {
          auto pic = element_as<Picture>(el);
          if (_band_keep_picture(*pic, page)) _render_picture(body, *pic);
        } else if (auto p = element_as<Paragraph>(el)) {
          _render_paragraph(body, *p);
        }
      }
      doc.add_paragraph();
      prev_bottom.reset();
    } else if (band.mode == "picture") {
      for (const auto& el : els)
        if (auto pic = element_as<Picture>(el)) place_picture(*pic);
      prev_bottom.reset();
    } else {
      std::vector<Element> flow;
      if (switch_set("ORVANTA_NOFLOWPARA")) {
        flow = els;
      } else {
        std::vector<ParagraphPtr> run;
        auto close = [&]() {
          if (run.empty()) return;
          for (auto& p : _flow_merge_paragraphs(run, page_w)) flow.push_back(p);
          run.clear();
        };
        for (const auto& el : els) {
          if (kind_of(el) == "paragraph") {
            run.push_back(element_as<Paragraph>(el));
          } else {
            close();
            flow.push_back(el);
          }
        }
        close();
      }
      std::vector<ParagraphPtr> paras;
      for (const auto& el : flow)
        if (kind_of(el) == "paragraph") paras.push_back(element_as<Paragraph>(el));
      _apply_styles(paras, ctx.body_pt_for_styles);
      for (const auto& el : _merge_heading_runs(flow)) {
        const auto& k = kind_of(el);
        if (k != "paragraph") {
          if (k == "picture") {
            place_picture(*element_as<Picture>(el));
            prev_bottom = element_as<Picture>(el)->bottom();
          } else if (k == "form_table") {
            _render_form_table(body, *element_as<FormTable>(el));
            prev_bottom = element_as<FormTable>(el)->bottom();
          } else if (k == "table") {
            _render_table(ctx, body, *element_as<Table>(el), _band_text_width_in(page));
            prev_bottom.reset();  // a table has no bottom of its own
          }
          continue;
        }
        auto p = element_as<Paragraph>(el);
        if (prev_bottom) {
          const int n = static_cast<int>((p->top - *prev_bottom) / std::max(1.0, 1.5 * med_h));
          if (n > 0) doc.add_paragraph();
        }
        auto written = _render_paragraph(body, *p);
        detail::flow_paragraph_format(written, *p, dpi);
        prev_bottom = p->bottom;
      }
    }
  }
  if (anchor && !anchor.has_runs()) anchor.node().parent().remove_child(anchor.node());
}

}  // namespace orvanta::pagemind
