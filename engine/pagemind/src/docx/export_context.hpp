// What one DOCX (or ODT) export carries from its start to the building blocks
// that need it, and the page text widths of the band layout.
#pragma once

#include <set>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {

// Text width of an A4 sheet with side margins of 0.79 in, portrait and
// landscape; the band layout writes its pages at these widths.
inline constexpr double BAND_TEXT_WIDTH_IN = 8.27 - 2 * 0.79;
inline constexpr double BAND_TEXT_WIDTH_LAND_IN = 11.69 - 2 * 0.79;

}  // namespace detail

// Values that belong to one export and are handed through every call that
// reads them, instead of living in process-wide variables.
struct ExportContext {
  // The document's body size in points: the DOCX writer entry sets it from
  // the pages before any style or page is written; table column widths
  // measure words at this size. 12.0 until an export says otherwise.
  double body_pt_for_styles = 12.0;
  // The text paragraphs of the pages whose flow sizes this export has
  // prepared. Band standardisation, flow unification and the page emitters
  // all ask for the preparation; a page whose text paragraphs are all here
  // (the page itself or a copy sharing its records) is not prepared again.
  // Held, not borrowed, so that no freed record's address is mistaken for a
  // prepared one.
  std::set<ParagraphPtr> flow_prepared;
  // The text lines the preparation found set in a type of their own (a
  // letterhead in small type over a letter, an opening list larger than the
  // columns under it): the body-size snap, band standardisation and flow
  // unification leave them at the size their letters gave.
  std::set<ParagraphPtr> own_size;
};

}  // namespace orvanta::pagemind
