// Test fixtures: a PDF file from its numbered objects (object i + 1 is
// objs[i], the catalogue is object 1), with the cross-reference table.
#pragma once

#include <string>
#include <vector>

#include "orvanta/testing/raw_files.hpp"

namespace orvanta::pagemind::testpdf {

inline std::string assemble_pdf(const std::vector<std::string>& objs, const std::string& header = "%PDF-1.4\n") {
  return ::orvanta::testing::pdf_of_objects(objs, header);
}

}  // namespace orvanta::pagemind::testpdf
