// The default page emitter: the page band by band, from top to bottom.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "bands/bands.hpp"
#include "bands/emit_util.hpp"
#include "docx/blocks.hpp"
#include "reflow/prepare_fonts.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {

void _emit_page_bands(ExportContext& ctx, docx::Document& doc, LayoutPage& page) {
  _flow_prepare_fonts(ctx, page);
  _attach_pictures_to_tables(page);
  const int dpi = page.dpi > 0 ? page.dpi : PDF_RENDER_DPI;
  const int page_w = page.width_px > 0 ? page.width_px : detail::UNKNOWN_PAGE_W;
  const double med_h = median_line_h(page.elements);
  // The page's line pitch as written: the lines of its flowing text follow
  // it, each paragraph's its own where it has several.
  const PageSheet sheet = _page_sheet(page);
  // What the page's lines take written over what they take on the page: the
  // rooms between paragraphs give it up, first come first served.
  double room_owed = sheet.lines_over_pt;
  const double indent_dpi = pagemind::indent_dpi(page, sheet, dpi);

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
  // Text read on a kept picture is the picture's: plain lines, never heads.
  std::set<const Paragraph*> on_picture;
  for (const auto& p : _picture_text(page)) {
    p->is_heading = false;
    on_picture.insert(p.get());
  }
  // Captions go with their pictures, not into the text flowing beside them.
  const auto captions = _picture_captions(page);
  std::set<const Paragraph*> caption_lines;
  for (const auto& c : captions)
    for (const auto& l : c.lines) caption_lines.insert(l.get());
  auto caption_of = [&](const Picture& pic) -> const PictureCaption* {
    for (const auto& c : captions)
      if (c.picture.get() == &pic) return &c;
    return nullptr;
  };
  // The caption of a picture written in the flow: right under it.
  auto inline_caption = [&](docx::Container box, const Picture& pic) {
    if (const auto* c = caption_of(pic)) detail::write_caption(box, *c, dpi);
  };
  // A floating picture takes no room in the flow: the text under it on the
  // page must be held down to its place or it is written above the picture.
  BandWalk walk;
  // The empty paragraph a band of ink must be followed by; where the sheet
  // measures the page's rooms it takes none of its own (PageSheet::BAND_END_PT).
  const bool rooms_measured = sheet.text_scale > 0;
  const double band_end_pt =
      rooms_measured ? PageSheet::BAND_END_PT : PageSheet::LINE_HEIGHT_EM * ctx.body_pt_for_styles;
  auto end_band = [&]() {
    auto p = doc.add_paragraph();
    if (rooms_measured) detail::blank_room(p, PageSheet::BAND_END_PT);
    walk.written_as_block();
  };
  auto place_picture = [&](const Picture& pic) {
    if (!_band_keep_picture(pic, page)) return;
    auto a = pic_anchor();
    if (_float_picture(doc, pic, page, dpi, a)) {
      if (const auto* c = caption_of(pic)) _float_caption(doc, *c, page, a);
      walk.floated(pic.bottom());
    } else {
      _render_picture(body, pic);
      inline_caption(body, pic);
    }
  };

  // One flowing stretch into `box`: lines merged into paragraphs, styled,
  // a blank paragraph for each large gap; pictures go to `picture`. Its
  // indents and tab stops are written at `at_dpi` where one is given (a
  // block placed at its column's scale), else at the page's.
  auto write_flow = [&](docx::Container box, const std::vector<Element>& all,
                        const std::function<void(docx::Container, const Picture&)>& picture, double width_in,
                        bool merge_lines = true, double lead_pt = 0.0,
                        std::optional<int> after_band = std::nullopt,
                        std::optional<int> before_band = std::nullopt, double at_dpi = 0.0) -> void {
    const double lines_dpi = at_dpi > 0 ? at_dpi : indent_dpi;
    std::vector<Element> els;
    for (const auto& el : all)
      if (auto p = element_as<Paragraph>(el); !p || !caption_lines.count(p.get())) els.push_back(el);
    // Lines read on a picture stand alone: merged with none and styled never.
    std::vector<Element> flow, run;
    // Lines kept as they stand still join the pieces of one row.
    auto close = [&]() {
      for (auto& m : detail::merge_paragraph_runs(run, page_w, /*blank_ends_run=*/false, page.elements, !merge_lines))
        flow.push_back(m);
      run.clear();
    };
    for (const auto& el : els) {
      if (auto p = element_as<Paragraph>(el); p && on_picture.count(p.get())) {
        close();
        flow.push_back(el);
      } else {
        run.push_back(el);
      }
    }
    close();
    std::vector<ParagraphPtr> paras;
    for (const auto& el : flow)
      if (auto p = element_as<Paragraph>(el); p && kind_of(el) == "paragraph" && !on_picture.count(p.get()))
        paras.push_back(p);
    _apply_styles(paras, ctx.body_pt_for_styles);
    // The rows of a block written where it stands keep their values in one
    // column, as on the page.
    if (!merge_lines) _agree_tab_stops(paras, lines_dpi, width_in, ctx.body_pt_for_styles);
    // Lines the written text wraps that the page holds whole push the rest
    // of the page down: the rooms under them give that up too, or a page
    // filled to its foot runs its last line onto a second sheet.
    if (box.element() == body.element())
      room_owed += _wrapped_lines_over_pt(paras, all, sheet, indent_dpi, width_in, ctx.body_pt_for_styles);
    // A table cell starts with an empty paragraph of its own: the first
    // paragraph written goes there.
    bool reuse = box.element() != body.element();
    FlowRooms rooms(&sheet, room_owed, med_h, band_end_pt, after_band, lead_pt);
    auto size_of = [&](const Paragraph& q) { return q.font_pt > 0 ? q.font_pt : ctx.body_pt_for_styles; };
    const auto seq = _merge_heading_runs(flow);
    for (size_t i = 0; i < seq.size(); ++i) {
      const Element& el = seq[i];
      const auto& k = kind_of(el);
      if (k != "paragraph") {
        std::optional<int> bottom;  // a table has no bottom of its own
        if (k == "picture") {
          picture(box, *element_as<Picture>(el));
          bottom = element_as<Picture>(el)->bottom();
        } else if (k == "form_table") {
          _render_form_table(box, *element_as<FormTable>(el));
          bottom = element_as<FormTable>(el)->bottom();
        } else if (k == "table") {
          // A table in a column of tables side by side takes its column's width.
          const auto t = element_as<Table>(el);
          const auto written =
              _render_table(ctx, box, *t, box.element() != body.element() ? width_in : _band_table_width_in(page, *t));
          // A table that opens a cell stands at its top: the cell's own
          // empty paragraph goes after it, where a cell must end with one.
          if (written && reuse)
            if (auto first = box.element().child("w:p"); first && !docx::Paragraph(nullptr, first).has_runs())
              box.element().insert_move_before(written->node(), first);
        }
        reuse = false;
        rooms.element(bottom);
        continue;
      }
      auto p = element_as<Paragraph>(el);
      const ParagraphLines lines = paragraph_lines(*p, all);
      // A paragraph over a table (of its stretch, or the band under it)
      // stands as far above the table's first ink as on the page.
      const auto room =
          rooms.paragraph(*p, lines, size_of(*p), i + 1 < seq.size() ? table_top_ink(seq[i + 1]) : before_band);
      if (room.blank) {
        auto blank = box.add_paragraph();
        if (room.blank_pt > 0) detail::blank_room(blank, room.blank_pt);
      }
      // A list item set in a type of its own (an opening list larger than
      // the text under it) is written at its size; the list style gives the
      // body's.
      const bool list_own_size = p->style.rfind("List", 0) == 0 && p->font_pt > 0 &&
                                 std::fabs(p->font_pt - ctx.body_pt_for_styles) >= 0.5;
      auto written =
          _render_paragraph(box, *p, reuse, list_own_size ? std::optional<double>(p->font_pt) : std::nullopt);
      reuse = false;
      detail::flow_paragraph_format(written, *p, lines_dpi, width_in);
      if (room.before_pt > 0) written.set_spacing(room.before_pt, 0.0);
      detail::page_line_pitch(written, sheet.pitch_pt(lines));
      if (room.after_pt > 0) written.set_spacing(std::nullopt, room.after_pt);
    }
  };

  // Every band starts a new gap measure: the gap rule works inside one flow.
  std::vector<ColumnInterval> cols;
  const auto bands = _page_bands(page);
  for (size_t bi = 0; bi < bands.size(); ++bi) {
    const PageBand& band = bands[bi];
    walk.enter(band);
    const std::vector<Element>& els = walk.elements;
    if (band.mode == "grid") {
      _render_grid_band(ctx, doc, page, band.rows, dpi);
      end_band();
    } else if (band.mode == "table") {
      for (const auto& el : els) {
        const auto& k = kind_of(el);
        if (k == "form_table") {
          _render_form_table(body, *element_as<FormTable>(el));
        } else if (k == "table") {
          {
            const auto t = element_as<Table>(el);
            _render_table(ctx, body, *t, _band_table_width_in(page, *t));
          }
        } else if (k == "picture") {
          auto pic = element_as<Picture>(el);
          if (_band_keep_picture(*pic, page)) {
            _render_picture(body, *pic);
            inline_caption(body, *pic);
          }
        } else if (auto p = element_as<Paragraph>(el); p && !caption_lines.count(p.get())) {
          _render_paragraph(body, *p);
        }
      }
      end_band();
    } else if (band.mode == "picture") {
      for (const auto& el : els)
        if (auto pic = element_as<Picture>(el)) place_picture(*pic);
    } else if (band.mode == "columns" && !(cols = _band_text_columns(band.rows, page_w)).empty()) {
      // One borderless row, a cell per column, each column its own flow.
      const auto per_col = column_elements(band.rows, cols);
      auto table = doc.add_table(1, static_cast<int>(cols.size()));
      _set_table_borderless(table);
      _set_form_cell_margins(table, 0, 0);
      // Blocks of lines side by side (a signature block's halves) keep their
      // lines: each is a labelled line of its own, not a piece of running text.
      const bool merge_lines = !_band_side_blocks(band.rows, page_w);
      // Each cell reaches to the next column's left edge; the gutter is its
      // right margin, scaled like the columns. Running text fills the text
      // width; blocks stand where they stand on the page, the way the page's
      // text is written (a signature block's half reaching only half across
      // stays there, not pushed to the right edge). A block's lines, kept as
      // they stand, run on into the gutter rather than wrap, wherever the
      // blocks are written.
      double scale = _band_text_width_in(page) / std::max(1, cols.back().second - cols.front().first);
      double gutter_in = merge_lines ? std::numeric_limits<double>::max() : BLOCK_GUTTER_IN;
      std::vector<double> widths;
      if (auto placed = merge_lines ? std::vector<double>{} : sheet_block_widths(sheet, cols); !placed.empty()) {
        scale = sheet.text_scale;
        gutter_in = BLOCK_GUTTER_IN;
        widths = std::move(placed);
      } else {
        widths = band_col_widths(cols, _band_text_width_in(page));
      }
      for (double& w : widths) w = std::max(w, 0.2);
      _apply_fixed_col_widths(table, widths);
      auto cells = table.row(0).cells();
      for (size_t k = 0; k < cols.size(); ++k) {
        if (k + 1 < cols.size()) {
          auto mar = docx::property(docx::property(cells[k].tcPr(), "w:tcMar"), "w:right");
          mar.append_attribute("w:w") =
              std::to_string(docx::in_to_twips(std::min(gutter_in, (cols[k + 1].first - cols[k].second) * scale)))
                  .c_str();
          mar.append_attribute("w:type") = "dxa";
        }
        const double limit = std::max(0.4, (cols[k].second - cols[k].first) * scale);
        write_flow(cells[k], per_col[k], [&](docx::Container box, const Picture& pic) {
          if (!_band_keep_picture(pic, page)) return;
          const auto paras = box.paragraphs();
          const bool fresh = paras.size() == 1 && !paras.front().has_runs() && paras.front().text().empty();
          _render_picture(box, pic, fresh, limit);
          inline_caption(box, pic);
        }, limit, merge_lines, beside_table_lead_pt(sheet, band.rows, per_col[k]), std::nullopt, std::nullopt,
                   // (blocks stand where they stand: what is set in within one
                   // is scaled as the blocks' places are)
                   merge_lines ? 0.0 : 1.0 / scale);
      }
      end_band();
    } else {
      // Text standing under pictures floated since the flow's last band
      // starts as far below that band as on the page.
      write_flow(body, els, [&](docx::Container, const Picture& pic) { place_picture(pic); },
                 _band_text_width_in(page), true, walk.lead_pt(sheet), walk.ink_above,
                 bi + 1 < bands.size() ? band_top_ink(bands[bi + 1]) : std::nullopt);
    }
  }
  if (anchor && !anchor.has_runs()) anchor.node().parent().remove_child(anchor.node());
}

}  // namespace orvanta::pagemind
