/*
 * Evens out type sizes across a document of two or more pages that is mostly single-column prose.
 * A census of text paragraphs and tables comes first, and its early exits leave sizes and flags
 * untouched. The median size then stands for the body, and paragraphs on pages without a text
 * layer are set to it or scaled against it. Pages are judged and marked last.
 */
#include "positioned/normalize_document.hpp"

#include <algorithm>

#include "lines/single_column.hpp"
#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/env.hpp"
#include "positioned/size_common.hpp"

namespace orvanta::pagemind {

namespace {

int working_width(const LayoutPage& page) { return page.width_px == 0 ? 2000 : page.width_px; }

std::vector<Element> as_elements(const std::vector<ParagraphPtr>& paras) {
  return {paras.begin(), paras.end()};
}

// A page of running prose: no ruled form, six or more text paragraphs in one
// column, and lines that typically span at least 0.45 of the page width.
bool body_page(const LayoutPage& page) {
  for (const auto& el : page.elements) {
    if (kind_of(el) == "form_table") return false;
  }
  const auto paras = detail::text_paragraphs(page);
  if (paras.size() < 6) return false;
  const int w = working_width(page);
  if (!_elements_single_column(as_elements(paras), w)) return false;
  std::vector<double> widths;
  widths.reserve(paras.size());
  for (const auto& p : paras) widths.push_back(p->right - p->left);
  return detail::median(widths) >= 0.45 * w;
}

}  // namespace

void _normalize_document(std::vector<LayoutPage>& pages) {
  if (switch_set("ORVANTA_NODOCNORM")) return;
  if (pages.size() < 2) return;

  // Census of text paragraphs (with their page) and of tables.
  std::vector<std::pair<const LayoutPage*, ParagraphPtr>> paras;
  size_t tables = 0;
  for (const auto& page : pages) {
    for (const auto& el : page.elements) {
      if (auto p = detail::text_paragraph(el)) {
        // The page pointer stays valid because `pages` is not resized before its last use.
        paras.emplace_back(&page, std::move(p));
      } else if (const auto& k = kind_of(el); k == "table" || k == "form_table") {
        ++tables;
      }
    }
  }
  if (paras.size() <= 7) return;
  // 30 paragraphs allow one table, 60 allow three.
  if (tables > std::max<size_t>(1, paras.size() / 20)) return;

  size_t single = 0;
  for (const auto& page : pages) {
    const auto own = detail::text_paragraphs(page);
    // A page without text counts as single-column, so blank pages do not block the pass.
    if (own.empty() || _elements_single_column(as_elements(own), working_width(page))) ++single;
  }
  if (single < 0.6 * pages.size()) return;

  std::vector<double> sizes;
  for (const auto& [page, p] : paras) {
    if (p->font_pt != 0.0) sizes.push_back(p->font_pt);
  }
  if (sizes.empty()) return;
  const double body_pt = detail::median(sizes);
  if (body_pt <= 0.0) return;

  const double target = body_pt > 13.5 ? 12.0 : body_pt;
  const double lo = 0.65 * body_pt, hi = 1.5 * body_pt;
  for (const auto& [page, p] : paras) {
    if (page->text_layer) continue;  // its sizes come from the PDF itself
    const double fpt = p->font_pt != 0.0 ? p->font_pt : body_pt;
    double out;
    // For a 10 pt body the band is 6.5 to 15 pt. Eight or more words above it are taken for body
    // text, not a heading.
    if ((lo <= fpt && fpt <= hi) || (fpt > hi && detail::word_count(p->text) >= 8)) {
      out = target;
    } else {
      // Keeps the ratio to the body: with a body of 15 and a target of 12, a short 25 pt line gets
      // 20, under the ceiling of 21.6.
      out = std::max<double>(MIN_FONT_PT, std::min(1.8 * target, target * fpt / body_pt));
    }
    p->font_pt = detail::writable_pt(out);
  }

  for (auto& page : pages) {
    if (body_page(page)) page.flow = true;
    // The body snap returns early on this mark, so it cannot overwrite these sizes.
    page.doc_normalized = true;
  }
}

}  // namespace orvanta::pagemind
