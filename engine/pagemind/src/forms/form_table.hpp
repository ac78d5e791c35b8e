// The form-table builder: a ruled form of a digital PDF page rebuilt as one
// exact table from the page's vector grid and its own text layer.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "forms/form_records.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/records.hpp"
#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::pagemind {

// (form or null, free paragraphs). The paragraphs are the text lines whose
// centre lies inside the form's box but that no cell of the form holds.
using FormTableResult = std::pair<FormTablePtr, std::vector<ParagraphPtr>>;

// Group boxes, background groups and cells, out-of-band cells and the cell
// owner map of a grid.
FormGridPrep _form_grid_prep(const ruleframe::GridGeometry& geo, const std::optional<RowBand>& band);

// The form table of a page whose grid is already known. `scale` is page
// pixels per point.
FormTableResult _form_table_from_grid(docbase::Page& page, const ruleframe::GridGeometry& geo, double scale);

// The form table of a page, or (null, empty) when the page holds no ruled
// form, the grid is too large, or its text is refused (reads
// ORVANTA_NOFORMTABLE and ORVANTA_NOFORMBAND at every call).
FormTableResult _form_table_from_page(docbase::Page& page, double scale);

}  // namespace orvanta::pagemind
