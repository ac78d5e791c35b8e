// The text lines of a background frame (a merged group covering most of the
// sheet): each line is put back onto the minimal grid by itself and filed as
// a piece of its grid row.
#pragma once

#include <vector>

#include "forms/form_records.hpp"

namespace orvanta::pagemind {

// One background line per record with text, in record order: its text, style,
// the row of its centre and the columns of its ends and of its centre.
std::vector<BackgroundLine> _background_lines(int cell, const std::vector<const TextRecord*>& records,
                                              const std::vector<double>& xs, const std::vector<double>& ys);

// Files the line under its row: the run of columns around its centre column,
// within its own ends, that its own cell owns on that row.
void _file_background_line(const BackgroundLine& line, const FormGridPrep& prep, BackgroundRows& rows);

}  // namespace orvanta::pagemind
