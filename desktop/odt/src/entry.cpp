// The writer's entry: pagemind's analysis of the pages, then the pages band
// by band into one OpenDocument text.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>
#include <stdexcept>

#include "odt_doc.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/library_loader.hpp"
#include "orvanta/odt/odt.hpp"

namespace orvanta::odt {

namespace {

// The element's bottom in page pixels; false for a table record, which has none.
bool bottom_of(const Element& el, int& bottom) {
  if (auto p = element_as<Paragraph>(el)) bottom = p->bottom;
  else if (auto p2 = element_as<Picture>(el)) bottom = p2->bottom();
  else if (auto p3 = element_as<FormTable>(el)) bottom = p3->bottom();
  else return false;
  return true;
}

bool keep_picture(const OdtExport& ex, const Picture& pic, const LayoutPage& page) {
  return ex.api->_band_keep_picture ? ex.api->_band_keep_picture(pic, page) : true;
}

}  // namespace

void _emit_page_bands_odt(const OdtExport& ex, detail::OdtDoc& doc, LayoutPage& page) {
  const auto& api = *ex.api;
  if (api._flow_prepare_fonts && ex.ctx) api._flow_prepare_fonts(*ex.ctx, page);
  if (api._attach_pictures_to_tables) api._attach_pictures_to_tables(page);

  const double dpi = page.dpi ? page.dpi : 300;
  const int page_w = page.width_px ? page.width_px : 2000;
  const double text_w_cm =
      (api._band_text_width_in ? api._band_text_width_in(page) : (8.27 - 2 * 0.79)) * 2.54;
  const double med_h = pagemind::median_line_h(page.elements);
  // A table written in the body: a small box of the page (a form's number and
  // date) takes its share of the text width, as in the Word writer.
  auto table_w_cm = [&](const Table& t) {
    return api.abi_version >= 15 && api._band_table_width_in ? api._band_table_width_in(page, t) * 2.54 : text_w_cm;
  };
  // The page's sheet, measured once with its fonts prepared.
  std::optional<pagemind::PageSheet> sheet;
  if (api.abi_version >= 6 && api._page_sheet) sheet = api._page_sheet(page);
  // The page's line pitch: the lines of its flowing text follow it.
  const double pitch_pt = api.abi_version >= 9 && sheet ? sheet->line_pitch_pt() : 0.0;
  // What the page's lines take written over what they take on the page: the
  // rooms between paragraphs give it up, first come first served.
  double room_owed = api.abi_version >= 11 && sheet ? sheet->lines_over_pt : 0.0;
  const double indent_dpi = sheet ? pagemind::indent_dpi(page, *sheet, dpi) : dpi;

  // Text read on a kept picture is the picture's: plain lines, never heads.
  std::set<const Paragraph*> on_picture;
  if (api.abi_version >= 6 && api._picture_text)
    for (const auto& p : api._picture_text(page)) {
      p->is_heading = false;
      on_picture.insert(p.get());
    }
  // Captions go with their pictures, not into the text flowing beside them.
  std::vector<pagemind::PictureCaption> captions;
  if (api.abi_version >= 6 && api._picture_captions) captions = api._picture_captions(page);
  std::set<const Paragraph*> caption_lines;
  for (const auto& c : captions)
    for (const auto& l : c.lines) caption_lines.insert(l.get());
  auto caption_of = [&](const Picture& pic) -> const pagemind::PictureCaption* {
    for (const auto& c : captions)
      if (c.picture.get() == &pic && c.paragraph) return &c;
    return nullptr;
  };
  auto inline_caption = [&](const Picture& pic, Fragments* out) {
    if (const auto* c = caption_of(pic)) doc.add_paragraph(c->paragraph->text, _para_kwargs(*c->paragraph, dpi), out);
  };

  // A floating picture takes no room in the flow: the text under it on the
  // page must be held down to its place or it is written above the picture.
  pagemind::BandWalk walk;
  auto write_picture = [&](const Picture& pic, bool floating) {
    if (floating && _emit_floating_picture(ex, doc, pic, page)) {
      if (const auto* c = caption_of(pic)) _emit_floating_caption(ex, doc, *c, page);
      walk.floated(pic.bottom());
      return;
    }
    doc.add_picture_inline(pic.image, pic.dpi, pic.align.empty() ? "left" : pic.align, text_w_cm);
    inline_caption(pic, nullptr);
  };

  // One flowing stretch: recognised lines become paragraphs, then styles; a
  // blank paragraph stands for each large gap. Into the body (`out` null,
  // pictures floating) or into the fragments of a table cell (pictures
  // inline, at most `width_cm` wide).
  auto write_flow = [&](std::vector<Element> els, Fragments* out, double width_cm, bool merge_lines = true,
                        double lead_pt = 0.0, std::optional<int> after_band = std::nullopt,
                        std::optional<int> before_band = std::nullopt) {
    std::erase_if(els, [&](const Element& el) {
      auto p = element_as<Paragraph>(el);
      return p && caption_lines.count(p.get());
    });
    const std::vector<Element> lines = els;  // as read, before merging
    if (merge_lines && !switch_set("ORVANTA_NOFLOWPARA") && api._flow_merge_paragraphs) {
      std::vector<Element> merged;
      std::vector<ParagraphPtr> run;
      auto flush = [&]() {
        if (run.empty()) return;
        for (auto& p : api._flow_merge_paragraphs(run, page_w, page.elements)) merged.emplace_back(p);
        run.clear();
      };
      // Lines read on a picture stand alone: merged with none.
      for (const auto& el : els) {
        if (auto p = element_as<Paragraph>(el); p && !on_picture.count(p.get()))
          run.push_back(p);
        else {
          flush();
          merged.push_back(el);
        }
      }
      flush();
      els = std::move(merged);
    }
    std::vector<ParagraphPtr> paras;
    for (const auto& el : els)
      if (auto p = element_as<Paragraph>(el); p && !on_picture.count(p.get())) paras.push_back(p);
    if (api._apply_styles && ex.ctx) api._apply_styles(*ex.ctx, paras);
    if (api._merge_heading_runs) els = api._merge_heading_runs(els);

    // Rooms are measured on the sheet of an engine that tells what the
    // page's lines take over it.
    pagemind::FlowRooms rooms(sheet && api.abi_version >= 11 ? &*sheet : nullptr, room_owed, med_h,
                              pagemind::PageSheet::LINE_HEIGHT_EM * ex.body_pt_for_styles, after_band, lead_pt);
    auto size_of = [&](const Paragraph& q) { return q.font_pt > 0 ? q.font_pt : ex.body_pt_for_styles; };
    for (size_t i = 0; i < els.size(); ++i) {
      const Element& el = els[i];
      if (auto p = element_as<Paragraph>(el)) {
        ParaKwargs kw = _para_kwargs(*p, indent_dpi);
        // A list item set in a type of its own (an opening list larger than
        // the text under it) is written at its size; the list style gives
        // the body's.
        kw.list_own_size = detail::list_style_of(kw.style_name) && p->font_pt > 0 &&
                           std::fabs(p->font_pt - ex.body_pt_for_styles) >= 0.5;
        const pagemind::ParagraphLines own = pagemind::paragraph_lines(*p, lines);
        // The lines follow the page's pitch, a paragraph's own where it has
        // several lines.
        kw.line_at_least_pt = pitch_pt > 0 && api.abi_version >= 10 ? sheet->pitch_pt(own) : pitch_pt;
        // A paragraph over a table (of its stretch, or the band under it)
        // stands as far above the table's first ink as on the page.
        const auto room = rooms.paragraph(*p, own, size_of(*p),
                                          i + 1 < els.size() ? pagemind::table_top_ink(els[i + 1]) : before_band);
        if (room.blank) {
          ParaKwargs blank;
          blank.line_exact_pt = room.blank_pt;
          doc.add_paragraph("", blank, out);
        }
        kw.space_before = room.before_pt;
        kw.space_after = room.after_pt;
        // The two ends of a line a tab parts (a place and a date): the second
        // ends at the text's right edge; the second of two fields of a row
        // starts where it stands.
        if (p->text.find('\t') != std::string::npos) {
          const double right_cm = std::max(0.0, (out ? width_cm : text_w_cm) - kw.margin_left_cm);
          if (api.abi_version >= 17 && p->tab_px > 0)
            kw.tab_left_cm = std::min(std::max(0.0, p->tab_px / indent_dpi * 2.54 - kw.margin_left_cm), right_cm);
          else
            kw.tab_right_cm = right_cm;
        }
        doc.add_paragraph(p->text, kw, out);
        continue;
      }
      int bottom = 0;
      rooms.element(bottom_of(el, bottom) ? std::optional<int>(bottom) : std::nullopt);
      if (auto pic = element_as<Picture>(el)) {
        if (!keep_picture(ex, *pic, page)) {
        } else if (out) {
          doc.add_picture_inline(pic->image, pic->dpi, pic->align.empty() ? "left" : pic->align, width_cm, out);
          inline_caption(*pic, out);
        } else {
          write_picture(*pic, true);
        }
      } else if (auto ft = element_as<FormTable>(el)) {
        _emit_form_table(doc, *ft, text_w_cm);
      } else if (auto t = element_as<Table>(el)) {
        // A table in a column of tables side by side takes its column's width.
        _emit_table(ex, doc, *t, page, out ? width_cm : table_w_cm(*t), out);
      }
    }
  };

  std::vector<pagemind::Band> bands;
  if (api._page_bands) {
    bands = api._page_bands(page);
  } else {
    // Without the band analysis the page is one flow band in reading order.
    pagemind::Band b{"flow", {}};
    for (const auto& el : page.elements) b.rows.push_back({pagemind::BandItem{{}, el}});
    bands.push_back(std::move(b));
  }

  for (size_t bi = 0; bi < bands.size(); ++bi) {
    const pagemind::Band& band = bands[bi];
    walk.enter(band);
    const std::vector<Element>& els = walk.elements;

    if (band.mode == "grid") {
      _emit_grid_band(ex, doc, page, band.rows, dpi, text_w_cm);
      walk.written_as_block();
      continue;
    }
    if (band.mode == "table") {
      for (const auto& el : els) {
        if (auto ft = element_as<FormTable>(el))
          _emit_form_table(doc, *ft, text_w_cm);
        else if (auto t = element_as<Table>(el))
          _emit_table(ex, doc, *t, page, table_w_cm(*t));
        else if (auto pic = element_as<Picture>(el)) {
          if (keep_picture(ex, *pic, page)) write_picture(*pic, false);
        } else if (auto p = element_as<Paragraph>(el); p && !caption_lines.count(p.get()))
          doc.add_paragraph(p->text, _para_kwargs(*p, dpi));
      }
      walk.written_as_block();
      continue;
    }
    if (band.mode == "picture") {
      for (const auto& el : els)
        if (auto pic = element_as<Picture>(el); pic && keep_picture(ex, *pic, page)) write_picture(*pic, true);
      continue;
    }
    if (band.mode == "columns" && api.abi_version >= 3 && api._band_text_columns) {
      const auto cols = api._band_text_columns(band.rows, page_w);
      if (!cols.empty()) {
        // Blocks of lines side by side (a signature block's halves) keep
        // their lines as they stand.
        const bool merge_lines =
            !(api.abi_version >= 5 && api._band_side_blocks && api._band_side_blocks(band.rows, page_w));
        // Blocks stand where they stand on the page, the way its text is
        // written; running text fills the text width.
        std::vector<double> placed_cm;
        double cm_per_px = 0.0;
        if (!merge_lines && sheet) {
          for (double w : pagemind::sheet_block_widths(*sheet, cols)) placed_cm.push_back(w * 2.54);
          cm_per_px = sheet->text_scale * 2.54;
        }
        _emit_columns_band(doc, cols, band.rows, text_w_cm,
                           [&](const std::vector<Element>& col_els, Fragments& frags, double width_cm) {
                             // Lines beside a table start as far below its top as on the page.
                             const double lead = sheet && api.abi_version >= 11
                                                     ? pagemind::beside_table_lead_pt(*sheet, band.rows, col_els)
                                                     : 0.0;
                             write_flow(col_els, &frags, width_cm, merge_lines, lead);
                           },
                           placed_cm, cm_per_px, !merge_lines);
        walk.written_as_block();
        continue;
      }
    }
    // Text standing under pictures floated since the flow's last band starts
    // as far below that band as on the page.
    write_flow(els, nullptr, text_w_cm, true, sheet ? walk.lead_pt(*sheet) : 0.0, walk.ink_above,
               bi + 1 < bands.size() ? pagemind::band_top_ink(bands[bi + 1]) : std::nullopt);
  }
}

void layout_to_odt(const std::vector<LayoutPage>& pages_in, const std::string& output_path,
                   const pagemind::PagemindApi& api) {
  // The passes below change the records; the caller's pages stay as they are,
  // so a second export of the same pages gives the same document.
  if (!api._copy_pages) throw std::runtime_error("the engine library lacks the document writers' page analysis");
  std::vector<LayoutPage> pages = api._copy_pages(pages_in);

  OdtExport ex;
  ex.api = &api;
  if (api.new_export_context) ex.ctx = api.new_export_context();
  if (ex.ctx) {
    if (!switch_set("ORVANTA_NOBANDS") && api._bands_standardize_fonts) api._bands_standardize_fonts(*ex.ctx, pages);
    if (api._unify_flow_fonts) api._unify_flow_fonts(*ex.ctx, pages);
  }
  // The body size for styles is a value of this export: the style marking
  // and the table column widths of this export read it, nothing else does.
  ex.body_pt_for_styles = api._body_font_pt ? api._body_font_pt(pages) : 12.0;
  if (ex.ctx && api.set_body_pt_for_styles) api.set_body_pt_for_styles(*ex.ctx, ex.body_pt_for_styles);
  std::string body_font = api._body_font_name ? api._body_font_name(pages) : std::string();
  if (body_font.empty()) body_font = "Times New Roman";

  detail::OdtDoc doc;
  pagemind::RunningBlocks running;
  try {
    if (api._detect_running_blocks) running = api._detect_running_blocks(pages);
  } catch (const std::exception&) {
    running = {};
  }
  for (const auto& p : running.header)
    if (p) doc.add_paragraph(p->text, _para_kwargs(*p, 300), &doc.header);
  for (const auto& p : running.footer)
    if (p) doc.add_paragraph(p->text, _para_kwargs(*p, 300), &doc.footer);

  std::string prev_master;
  for (size_t i = 0; i < pages.size(); ++i) {
    auto& page = pages[i];
    // The page's own sheet (size and margins), or A4 of its orientation.
    std::string master;
    if (api.abi_version >= 6 && api._page_sheet) {
      master = doc.master_for(api._page_sheet(page));
    } else {
      bool land = false;
      try {
        land = api._page_is_landscape ? api._page_is_landscape(page) : false;
      } catch (const std::exception&) {
        land = false;
      }
      master = detail::OdtDoc::master_for(land);
    }
    auto finish = doc.mark_page_start(i > 0, (i == 0 || master != prev_master) ? master : "");
    _emit_page_bands_odt(ex, doc, page);
    finish();
    prev_master = master;
  }
  doc.save(output_path, ex.body_pt_for_styles, body_font);
}

void layout_to_odt(const std::vector<LayoutPage>& pages, const std::string& output_path) {
  layout_to_odt(pages, output_path, module_api<pagemind::PagemindApi>("pagemind"));
}

}  // namespace orvanta::odt
