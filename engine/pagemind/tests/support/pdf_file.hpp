// Test fixtures: a PDF file from its numbered objects (object i + 1 is
// objs[i], the catalogue is object 1), with the cross-reference table.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orvanta::pagemind::testpdf {

inline std::string assemble_pdf(const std::vector<std::string>& objs, const std::string& header = "%PDF-1.4\n") {
  std::string out = header;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace orvanta::pagemind::testpdf
