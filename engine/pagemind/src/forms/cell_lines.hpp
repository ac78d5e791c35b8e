// Cell lines and their format: the records of an ordinary grid cell become
// one form line per visual row, each with its own text, style, alignment and
// space above it, and the cell becomes a form cell.
#pragma once

#include <string>
#include <vector>

#include "forms/form_records.hpp"
#include "orvanta/layout/records.hpp"
#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::pagemind {

// The record's span texts joined, pictogram characters made visible, white
// space trimmed at both ends.
std::string _record_text(const TextRecord& rec);

// The form cell of an ordinary grid cell from its records in reading order.
FormCell _form_cell_from_records(const ruleframe::GridCell& cell, const std::vector<const TextRecord*>& records,
                                 const std::vector<double>& xs, const std::vector<double>& ys);

}  // namespace orvanta::pagemind
