// exporters: the page texts of the plain OCR entries as a UTF-8 text file
// (every page under a header line) or as a plain DOCX document (a bold
// heading per page, one paragraph per line, a page break between pages).
//
// Both write "<path>.tmp" and rename it over the target, so the target is
// either the old file or the complete new one. Every failure (a missing
// folder, no permission, a folder at the path, a text that is not UTF-8, a
// write error) is thrown to the caller; nothing is logged.
#pragma once

#include <filesystem>
#include <vector>

#include "orvanta/textpass/textpass.hpp"

namespace orvanta::exporters {

// Pages in the order given: "--- Страница N ---" line, then the text
// unchanged; pages separated by two line feeds.
void save_as_txt(const std::vector<textpass::PageResult>& pages, const std::filesystem::path& output_path);
// "Normal" set to Times New Roman 12 pt; per page a bold "Страница N"
// paragraph, one paragraph per piece of the text split at line feeds, and a
// page break after every page but the last.
void save_as_docx(const std::vector<textpass::PageResult>& pages, const std::filesystem::path& output_path);

struct ExportersApi {
  int abi_version;
  void (*save_as_txt)(const std::vector<textpass::PageResult>& pages, const std::filesystem::path& output_path);
  void (*save_as_docx)(const std::vector<textpass::PageResult>& pages, const std::filesystem::path& output_path);
};

}  // namespace orvanta::exporters

extern "C" const orvanta::exporters::ExportersApi* orvanta_exporters_api();
