// One dominant body size over all flow pages of a document, with the other
// sizes gathered into narrow groups of their own.
#pragma once

#include <vector>

#include "docx/export_context.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {

// Lower edge of the body band, as a multiple of the dominant size.
inline constexpr double UNIFY_FLOW_DOWN = 0.5;

}  // namespace detail

// Prepares every flow page (every page, or with ORVANTA_NOBANDS set the pages
// marked `flow` or without a width), then, with six or more text paragraphs
// in all, sets the sizes within 0.5 x .. +3 pt of the dominant size (weighted
// by text length) to it (heads only when they are read at that size, within
// half a point) and every other group of sizes within 3 pt to that group's
// dominant size (heads only when it is within two points of their own). The
// lines the preparation found set in a type of their own (`ctx.own_size`)
// keep their sizes within the body's band. Switched off by
// ORVANTA_NOFONTUNIFY.
void _unify_flow_fonts(ExportContext& ctx, std::vector<LayoutPage>& pages);

}  // namespace orvanta::pagemind
