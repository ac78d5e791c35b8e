#include "textlayer/page_assembly.hpp"

#include <cmath>
#include <utility>

#include "forms/form_table.hpp"
#include "grids/grids.hpp"
#include "lines/reading_order.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "tables/table_extract.hpp"
#include "tables/table_vetoes.hpp"
#include "textlayer/garbled.hpp"
#include "textlayer/gates.hpp"
#include "textlayer/paragraphs.hpp"
#include "textlayer/pictures.hpp"

namespace orvanta::pagemind {

namespace {

std::pair<double, double> centre(const Paragraph& p) { return {(p.left + p.right) / 2.0, (p.top + p.bottom) / 2.0}; }

template <class T>
void append(std::vector<Element>& out, const std::vector<std::shared_ptr<T>>& items) {
  for (const auto& i : items) out.emplace_back(i);
}

}  // namespace

cv::Mat _render_pdf_page(docbase::Page& page, int dpi) { return page.render_image(static_cast<double>(dpi)); }

std::vector<docbase::detail::Rect> _raster_image_rects(docbase::Page& page) { return page.get_image_rects(); }

namespace detail {

std::vector<PicturePtr> drop_background_rasters(const std::vector<ParagraphPtr>& paragraphs,
                                                std::vector<PicturePtr> rasters,
                                                const std::vector<docbase::detail::Rect>& placements, double scale) {
  if (paragraphs.empty() || rasters.empty()) return rasters;
  std::vector<BoxF> img_rects;
  for (const auto& r : placements)
    if (!r.is_empty() && !r.is_infinite()) img_rects.push_back({r.x0 * scale, r.y0 * scale, r.x1 * scale, r.y1 * scale});
  if (img_rects.empty()) return rasters;
  size_t hits = 0;
  for (const auto& p : paragraphs) {
    const auto [cx, cy] = centre(*p);
    if (_point_in_boxes(cx, cy, img_rects)) ++hits;
  }
  if (static_cast<double>(hits) >= 0.6 * static_cast<double>(paragraphs.size())) return {};
  return rasters;
}

std::vector<PicturePtr> drop_background_vectors(const std::vector<ParagraphPtr>& paragraphs,
                                                std::vector<PicturePtr> vectors, double page_w_pt, double page_h_pt,
                                                double scale) {
  if (paragraphs.empty() || vectors.empty()) return vectors;
  const double page_area = std::max((page_w_pt * scale) * (page_h_pt * scale), 1.0);
  const double limit = 0.6 * static_cast<double>(paragraphs.size());
  std::vector<PicturePtr> kept;
  for (auto& v : vectors) {
    size_t inside = 0;
    for (const auto& p : paragraphs) {
      const auto [cx, cy] = centre(*p);
      if (v->left <= cx && cx <= v->right() && v->top <= cy && cy <= v->bottom()) ++inside;
    }
    const double area = static_cast<double>(v->right() - v->left) * static_cast<double>(v->bottom() - v->top);
    if (area >= 0.4 * page_area && static_cast<double>(inside) >= limit) continue;
    kept.push_back(std::move(v));
  }
  return kept;
}

bool reads_as_running_text(const Table& table) {
  size_t cells = 0, words = 0;
  for (const auto& row : table.rows)
    for (const auto& c : row) {
      const auto w = text::split_ws(c).size();
      if (w == 0) continue;
      ++cells;
      words += w;
    }
  return cells > 0 && static_cast<double>(words) >= RUNNING_TEXT_WORDS * static_cast<double>(cells);
}

bool textlayer_page_trusted(docbase::Page& page, const std::string& text, bool doc_garbled) {
  if (_layer_strip(text::to_u32(text)).empty()) return false;
  if (doc_garbled) return false;
  if (_textlayer_looks_garbled(text)) return false;
  if (_textlayer_outlined(page)) return false;
  if (_textlayer_is_stamp_only(page, text)) return false;
  return true;
}

LayoutPage textlayer_page_record(docbase::Page& page, std::vector<Element> elements) {
  LayoutPage lp;
  lp.page_number = page.index() + 1;
  lp.elements = std::move(elements);
  const auto r = page.rect();
  lp.width_px = static_cast<int>(r.width() * PDF_RENDER_DPI / 72);
  lp.height_px = static_cast<int>(r.height() * PDF_RENDER_DPI / 72);
  lp.dpi = PDF_RENDER_DPI;
  lp.flow = false;
  lp.text_layer = true;
  return lp;
}

}  // namespace detail

std::vector<Element> _process_pdf_page_textlayer(docbase::Page& page, TableOcrSource* ocr) {
  const double scale = PDF_RENDER_DPI / 72.0;
  auto [form, free_paragraphs] = _form_table_from_page(page, scale);
  std::vector<Element> joined;

  if (form) {
    const BoxF form_box{static_cast<double>(form->left()), static_cast<double>(form->top()),
                        static_cast<double>(form->right()), static_cast<double>(form->bottom())};
    const auto paragraphs = _paragraphs_from_textlayer(page, {}, scale, form_box);
    const auto rasters = _images_from_textlayer(page, {}, scale, form_box);
    const auto vectors = _vector_graphics_from_textlayer(page, {form_box}, _raster_image_rects(page), scale);
    append(joined, paragraphs);
    joined.emplace_back(form);
    append(joined, free_paragraphs);
    append(joined, rasters);
    append(joined, vectors);
    return _reading_order_sort(joined);
  }

  const cv::Mat image = _render_pdf_page(page, PDF_RENDER_DPI);
  DetectedTables found = _extract_tables_from_page(image, ocr, std::nullopt, true);
  auto [tables, boxes] = _split_good_tables(found.tables, found.boxes);
  std::vector<TablePtr> kept;
  std::vector<BoxF> table_boxes;
  for (size_t i = 0; i < tables.size() && i < boxes.size(); ++i) {
    const BoxF box{static_cast<double>(boxes[i][0]), static_cast<double>(boxes[i][1]),
                   static_cast<double>(boxes[i][2]), static_cast<double>(boxes[i][3])};
    if (tables[i]->n_rows() != 0) {
      tables[i]->borderless = !_table_has_drawn_grid(image, box, tables[i]->n_cols());
      // Running text set in columns reads as a borderless table of long
      // cells; taken as a table it would lose the layer's exact text.
      if (tables[i]->borderless && detail::reads_as_running_text(*tables[i])) continue;
    }
    kept.push_back(tables[i]);
    table_boxes.push_back(box);
  }
  tables = std::move(kept);
  const auto paragraphs = _paragraphs_from_textlayer(page, table_boxes, scale);
  auto rasters = _images_from_textlayer(page, table_boxes, scale);
  rasters = detail::drop_background_rasters(paragraphs, std::move(rasters), page.get_image_rects(), scale);
  auto vectors = _vector_graphics_from_textlayer(page, table_boxes, _raster_image_rects(page), scale);
  const auto r = page.rect();
  vectors = detail::drop_background_vectors(paragraphs, std::move(vectors), r.width(), r.height(), scale);

  append(joined, paragraphs);
  append(joined, tables);
  append(joined, rasters);
  append(joined, vectors);
  return _reading_order_sort(joined);
}

}  // namespace orvanta::pagemind
