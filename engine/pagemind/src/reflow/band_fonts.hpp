// Scanned pages brought to the body size of their own type, as their sheet
// writes it, before a document is written.
#pragma once

#include <vector>

#include "docx/export_context.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {

// Body size of a standardised page, and the base of the cap on short lines.
inline constexpr double BAND_BODY_PT = 12.0;
// A full line of type (capitals or ascenders to descenders) as a scan shows
// it, in type sizes: 46 px for 12-pt serif type at 300 dpi.
inline constexpr double BAND_LINE_EM = 0.92;
// The body sizes a page's own type gives, at the least and the most.
inline constexpr double BAND_BODY_MIN_PT = 7.0;
inline constexpr double BAND_BODY_MAX_PT = 18.0;
// The cap on short lines, in BAND_BODY_PT: 36 pt, room for a title printed
// at twice the body's size (a 24-pt title over 12-pt text) while a line
// misread as huge stays within a page's type.
inline constexpr double BAND_HEAD_MAX_K = 3.0;

}  // namespace detail

// For every page not rebuilt from a text layer: the flow preparation, then,
// with four or more text paragraphs (as many as the body-size snap sizes),
// lines of eight or more words set to the page's body size and shorter ones,
// as well as the lines the preparation found set in a type of their own
// (`ctx.own_size`), scaled as the sheet scales the page's type (their size
// at the page's resolution, a full line being BAND_LINE_EM of the type, in
// the inches the sheet writes a pixel of text; without a sheet, by the body
// size / the page's dominant size weighted by text length) within
// MIN_FONT_PT..BAND_HEAD_MAX_K x BAND_BODY_PT. The page's body size is its
// own type (the median line height, a full line being BAND_LINE_EM of the
// type size) as its sheet writes its text (_page_sheet), to the half point,
// within BAND_BODY_MIN_PT..BAND_BODY_MAX_PT; BAND_BODY_PT for a page without
// text to measure.
// Resized paragraphs keep their first size in `font_pt0` and are marked
// `font_unified`. A table's measured type (Table::font_pt) is scaled as the
// sheet scales the page's pixels (a photographed sheet's are not its
// resolution's), to the half point.
void _bands_standardize_fonts(ExportContext& ctx, std::vector<LayoutPage>& pages);

}  // namespace orvanta::pagemind
