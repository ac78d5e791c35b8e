// docbase: the PDF access layer and the engine-wide services every engine
// library shares (child processes, the Tesseract program path).
#pragma once

#include <string>
#include <vector>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/docbase/process.hpp"

namespace orvanta::docbase {

// The entries reached through the library loader, for a program that does
// not link docbase (the desktop viewer). A document comes from open_pdf and
// goes back through close_pdf; every entry fails with an exception as the
// class operations do.
// The layout of this table and of the records its entries take; raised
// whenever either changes.
inline constexpr int DOCBASE_ABI_VERSION = 2;

struct DocbaseApi {
  int abi_version;
  std::string (*tesseract_cmd)();
  void (*set_tesseract_cmd)(const std::string&);
  Doc* (*open_pdf)(const std::string& path);
  void (*close_pdf)(Doc* doc);  // closes and frees; null is allowed
  int (*page_count)(Doc& doc);
  detail::Rect (*page_rect)(Doc& doc, int index);
  cv::Mat (*render_page)(Doc& doc, int index, double dpi);
  std::vector<PageWord> (*page_words)(Doc& doc, int index);
};

}  // namespace orvanta::docbase

extern "C" const orvanta::docbase::DocbaseApi* orvanta_docbase_api();
