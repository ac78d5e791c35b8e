// Scanned pages brought to a 12-point body before a document is written.
#pragma once

#include <vector>

#include "docx/export_context.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {

// Body size of a standardised page, and the base of the cap on short lines.
inline constexpr double BAND_BODY_PT = 12.0;
// The cap on short lines, in BAND_BODY_PT: 36 pt, room for a title printed
// at twice the body's size (a 24-pt title over 12-pt text) while a line
// misread as huge stays within a page's type.
inline constexpr double BAND_HEAD_MAX_K = 3.0;

}  // namespace detail

// For every page not rebuilt from a text layer: the flow preparation, then,
// with six or more text paragraphs, lines of eight or more words set to
// BAND_BODY_PT and shorter ones scaled by BAND_BODY_PT / the page's dominant
// size (weighted by text length) within MIN_FONT_PT..BAND_HEAD_MAX_K x
// BAND_BODY_PT.
// Resized paragraphs keep their first size in `font_pt0` and are marked
// `font_unified`.
void _bands_standardize_fonts(ExportContext& ctx, std::vector<LayoutPage>& pages);

}  // namespace orvanta::pagemind
