// Stage 4, closing steps: headings, the classic paragraph pass for a page that
// gave nothing, round stamps, the reading order, and the test whether the page
// is plain flowing text.
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "lines/alnum.hpp"
#include "lines/column_align.hpp"
#include "lines/column_order.hpp"
#include "lines/flow.hpp"
#include "lines/heads.hpp"
#include "lines/heavy_strokes.hpp"
#include "lines/paragraphs.hpp"
#include "lines/reading_order.hpp"
#include "lines/row_ends_split.hpp"
#include "lines/single_column.hpp"
#include "pictures/pictures.hpp"
#include "pipeline/page_state.hpp"
#include "tables/cell_align.hpp"
#include "tables/table_type.hpp"
#include "tesseract/orientation.hpp"
#include "tesseract/paragraphs.hpp"
#include "tesseract/stats.hpp"

namespace orvanta::pagemind::pipeline {

void finish_page(PageState& s) {
  _mark_headings(s.text_paras);
  _mark_larger_heads(s.text_paras);
  if (s.elements.empty()) {
    auto paras = _extract_paragraphs(s.page_color, s.lang, s.dpi, s.table_regions);
    _mark_headings(paras);
    std::vector<Element> els(paras.begin(), paras.end());
    for (const auto& t : s.tables)
      if (t->n_rows() != 0) els.emplace_back(t);
    s.elements = std::move(els);
  }
  if (!switch_set("ORVANTA_NOSTAMPS")) s.elements = _apply_round_stamps(s.elements, s.page_color, s.dpi);
  if (!s.fb_boxes.empty()) {
    const auto fb = to_boxf(s.fb_boxes);
    std::erase_if(s.elements, [&](const Element& e) {
      auto p = element_as<Paragraph>(e);
      return p && _point_in_boxes((p->left + p->right) / 2.0, (p->top + p->bottom) / 2.0, fb);
    });
  }
  // A line's alignment is that of the column it stands in, not of its leaf.
  _align_in_columns(s.elements, s.leaves);
  s.elements = column_reading_order(_reading_order_sort(s.elements), s.leaves);
}

void flow_test(PageState& s) {
  s.flow = false;
  bool positioned = switch_set("ORVANTA_NOFLOW") || s.elements.empty() || s.col_gutter.has_value() ||
                    s.underlines_found;
  if (!positioned) {
    for (const Element& e : s.elements) {
      const std::string& k = kind_of(e);
      if (k == "table" || k == "form_table" || k == "picture") {
        positioned = true;
        break;
      }
    }
  }
  // A page in text columns keeps its columns: the flow lines below are read
  // row by row and would join each line with its neighbour across a gutter
  // narrower than the single-column test's.
  if (!positioned) positioned = !_elements_single_column(s.elements, s.mask.cols) ||
                                _leaves_hold_text_columns(s.elements, s.leaves);
  if (!positioned) {
    // The flow lines are read off the deskewed page, like every other line of
    // the page: on the page as it came in, a skewed line's box grows by the
    // skew over its length and reads as a larger, heading-sized type. The
    // page's own Tesseract pass is that reading when there is one.
    const auto raw = s.tess_res ? s.tess_res->first
                                : _tesseract_page_lines_words(as_rgb(s.page_color), s.lang, s.told_dpi).first;
    std::vector<TessLine> good;
    for (const TessLine& ln : raw)
      if (!text::strip(ln.text).empty()) good.push_back(ln);
    // A date and a signature read as one line stand at its two ends, as on
    // the positioned page.
    if (s.tess_res) {
      int next_seq = 0;
      for (const TessLine& ln : raw) next_seq = std::max(next_seq, ln.seq + 1);
      good = _split_row_ends(good, s.tess_res->second, next_seq);
    }
    std::vector<double> confs;
    for (const TessLine& ln : good) confs.push_back(ln.conf);
    if (good.size() > 3 && median_of(confs) >= 88) {
      auto sp = _simple_flow_paragraphs(good, s.image.cols, s.dpi);
      size_t flow_chars = 0, pos_chars = 0;
      for (const auto& p : sp) flow_chars += detail::count_alnum_chars(p->text);
      for (const Element& e : s.elements)
        if (auto p = element_as<Paragraph>(e)) pos_chars += detail::count_alnum_chars(p->text);
      if (!sp.empty() && double(flow_chars) >= 0.95 * double(std::max<size_t>(pos_chars, 1))) {
        _mark_headings(sp);
        _mark_larger_heads(sp);
        s.elements.assign(sp.begin(), sp.end());
        s.flow = true;
      }
    }
  }
  // The type its tables' cells are printed in (an invoice's or a form's
  // tables are often set smaller than its body), from its letters as read.
  const std::vector<TessLine>* lines = s.tess_lines         ? &*s.tess_lines
                                       : s.hybrid_tess_lines ? &*s.hybrid_tess_lines
                                       : s.tess_res          ? &s.tess_res->first
                                                             : nullptr;
  if (lines) _measure_table_types(s.elements, *lines, s.dpi);
  // Bold from the ink's weight, on the paragraphs as they are written; the
  // text of the tables shows the page's usual strokes where its paragraphs
  // are few (a title and the tables' heads, all bold).
  std::vector<ParagraphPtr> paras;
  std::vector<double> sizes;
  for (const Element& e : s.elements)
    if (auto p = element_as<Paragraph>(e)) paras.push_back(p), sizes.push_back(p->font_pt);
  _mark_heavy_strokes(paras, s.mask, s.dpi,
                      _table_ink_samples(s.elements, sizes.empty() ? 0.0 : median_of(sizes), s.dpi));
  // Where the page sets its cells' text (a form's figures centred, its
  // totals to the right), from where its words stand in them.
  const std::vector<TessWord>* words = s.hybrid_tess_words && !s.hybrid_tess_words->empty() ? &*s.hybrid_tess_words
                                       : s.tess_word_tuples                                  ? &*s.tess_word_tuples
                                                                                             : nullptr;
  if (words) _measure_cell_aligns(s.elements, *words, s.mask);
  // Flow or not, the elements stand on the page turned by `angle`.
  if (s.meta) s.meta->skew_deg = s.angle;
}

}  // namespace orvanta::pagemind::pipeline
