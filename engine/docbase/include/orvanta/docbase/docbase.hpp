// docbase: the PDF access layer and the engine-wide services every engine
// library shares (child processes, the Tesseract program path).
#pragma once

#include <string>

#include "orvanta/docbase/process.hpp"

namespace orvanta::docbase {

// The entries reached through the library loader.
struct DocbaseApi {
  int abi_version;
  std::string (*tesseract_cmd)();
  void (*set_tesseract_cmd)(const std::string&);
};

}  // namespace orvanta::docbase

extern "C" const orvanta::docbase::DocbaseApi* orvanta_docbase_api();
